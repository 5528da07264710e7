#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/readers/format_reader.h"
#include "imaging/readers/header_probes.h"

namespace pictavo {
namespace {

constexpr png_alloc_size_t kChunkMemoryLimit = 16u << 20;
constexpr png_uint_32 kChunkCountLimit = 1000;
// Text, suggested palettes, calibration and the like: 5 bytes per name.
constexpr png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0hIST\0tIME\0eXIf\0";

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (count > input->size - input->position) png_error(png, "truncated");
  std::memcpy(out, input->data + input->position, count);
  input->position += count;
}

// libpng's only error mechanism: errors jump back with their message kept
// in the error pointer's text, warnings are dropped.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  if (auto* detail = static_cast<std::string*>(png_get_error_ptr(png))) {
    try {
      *detail = message ? message : "";
    } catch (...) {
    }
  }
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// Rows needed beyond the bitmap itself: one row for straight images, the
// whole image when interlaced passes must be combined.
struct Scratch {
  std::unique_ptr<uint8_t[]> bytes;
};

void ReadDensity(png_structp png, png_infop info, ImageParams& params) {
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (!png_get_pHYs(png, info, &x, &y, &unit) || unit != PNG_RESOLUTION_METER) return;
  const double dpiX = std::nearbyint(x * 0.0254), dpiY = std::nearbyint(y * 0.0254);
  if (dpiX >= 1 && dpiY >= 1 && dpiX < 1e6 && dpiY < 1e6) {
    params.DpiX = static_cast<int>(dpiX);
    params.DpiY = static_cast<int>(dpiY);
  }
}

void SplitAlpha(const uint8_t* bgra, uint8_t* bgr, uint8_t* alpha, png_uint_32 width) {
  for (png_uint_32 x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    bgr[0] = bgra[0];
    bgr[1] = bgra[1];
    bgr[2] = bgra[2];
    alpha[x] = bgra[3];
  }
}

// Only C structures and pointers live between setjmp and longjmp; the
// scratch store is owned by the caller.
bool Decode(png_structp png, png_infop info, MemoryInput& input, Bitmap& bitmap,
            ImageParams& params, uint64_t maxPixels, Scratch& scratch) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &input, ReadFromMemory);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Fuzzing only: mutated data would nearly always stop at a checksum.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  // Ancillary chunks may claim huge sizes: none of their memory may grow
  // beyond a real ICC profile, and chunks that are never used are skipped.
  png_set_chunk_malloc_max(png, kChunkMemoryLimit);
  png_set_chunk_cache_max(png, kChunkCountLimit);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks,
                              static_cast<int>(sizeof kUnusedChunks / 5));
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!FrameFits(width, height, maxPixels)) return false;
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // A transparent level makes 1-bit gray three-valued: it goes the colour
  // way, since flattening onto the page only merges colour bitmaps.
  const bool bilevel = colorType == PNG_COLOR_TYPE_GRAY && depth == 1 && !hasTrns;
  const bool alpha = hasTrns || (colorType & PNG_COLOR_MASK_ALPHA) != 0;

  if (bilevel) {
    // Samples stay packed, 0 = black as in pf1g.
    if (!bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), PixelFormat::pf1g)) {
      return false;
    }
  } else {
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), PixelFormat::pf24RGB)) {
      return false;
    }
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);

  if (!alpha) {
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, bitmap.Row(static_cast<int>(y)), nullptr);
    }
  } else {
    // Colour and alpha come interleaved; interlaced passes need every row kept.
    const size_t keptRows = interlaced ? height : 1;
    if (rowBytes != 0 && keptRows > SIZE_MAX / rowBytes) return false;
    scratch.bytes.reset(new (std::nothrow) uint8_t[rowBytes * keptRows]);
    if (!scratch.bytes) return false;
    std::memset(scratch.bytes.get(), 0, rowBytes * keptRows);
    Bitmap& alphaChannel = bitmap.AlphaChannel();
    if (alphaChannel.Width() != bitmap.Width()) return false;
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        uint8_t* row = scratch.bytes.get() + (interlaced ? rowBytes * y : 0);
        png_read_row(png, row, nullptr);
        if (pass + 1 < passes) continue;
        SplitAlpha(row, bitmap.Row(static_cast<int>(y)), alphaChannel.Row(static_cast<int>(y)),
                   width);
      }
    }
  }
  // The rows are all in: what follows them does not matter.
  params.SourceWidth = static_cast<int>(width);
  params.SourceHeight = static_cast<int>(height);
  ReadDensity(png, info, params);
  return true;
}

class PngReader final : public FormatReader {
 public:
  FrameProbe Probe(ByteSource& source, int frame) const override {
    return frame == 0 ? ProbePngHeader(source) : FrameProbe{ProbePngHeader(source).FrameCount};
  }
  bool ProbesHeaderOnly() const override { return true; }
  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, detail);
  }
  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      std::string& detail) const override {
    bitmap.RemoveAlphaChannel();
    if (params.FrameIndex != 0 || file.size < 8 || png_sig_cmp(file.data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &detail, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
      png_destroy_read_struct(&png, nullptr, nullptr);
      return false;
    }
    MemoryInput input{file.data, file.size, 0};
    Scratch scratch;
    const bool ok = pictavo::Decode(png, info, input, bitmap, params, maxPixels, scratch);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakePngReader() { return std::make_unique<PngReader>(); }

}  // namespace pictavo

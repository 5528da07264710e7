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

// Compressed rows are handed to zlib in pieces of this size; when a file
// stops short, the piece it stops in is lost, so it is kept small.
constexpr size_t kInflatePiece = 1024;

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t position;
  bool ranOut;  // a read asked for bytes past the end of the file
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (count > input->size - input->position) {
    input->ranOut = true;
    png_error(png, "the file ends early");
  }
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

// What the decode had set up and how far its rows got, kept outside the
// function that libpng jumps out of.
struct Progress {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool alpha = false;
  bool interlaced = false;
  size_t rowBytes = 0;
  int pass = -1;        // the pass being read; -1 before the first row
  png_uint_32 row = 0;  // the image row being read in that pass
};

// The Adam7 pass that carries each pixel of an 8 x 8 block.
constexpr uint8_t kAdam7Pass[8][8] = {{0, 5, 3, 5, 1, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                      {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                      {2, 5, 3, 5, 2, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                      {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6}};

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
            ImageParams& params, uint64_t maxPixels, Scratch& scratch, Progress& progress) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &input, ReadFromMemory);
  png_set_compression_buffer_size(png, kInflatePiece);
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
  progress.width = width;
  progress.height = height;
  progress.alpha = alpha;
  progress.interlaced = interlaced;
  progress.rowBytes = rowBytes;

  if (!alpha) {
    for (int pass = 0; pass < passes; ++pass) {
      progress.pass = pass;
      for (png_uint_32 y = 0; y < height; ++y) {
        progress.row = y;
        png_read_row(png, bitmap.Row(static_cast<int>(y)), nullptr);
      }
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
      progress.pass = pass;
      for (png_uint_32 y = 0; y < height; ++y) {
        progress.row = y;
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

void WhitenPixel(Bitmap& bitmap, png_uint_32 x, png_uint_32 y) {
  uint8_t* row = bitmap.Row(static_cast<int>(y));
  if (bitmap.GetPixelFormat() == PixelFormat::pf1g) {
    row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  } else {
    std::memset(row + 3 * static_cast<size_t>(x), 0xFF, 3);
  }
}

enum class Kept { Nothing, Part, All };

// After the file stopped short: the pixels the rows reached stay, every
// other one is made opaque white. Interlaced images keep what their passes
// reached, white in between. All when only what follows the last row is
// missing.
Kept KeepWhatWasRead(png_structp png, const Progress& progress, const Scratch& scratch,
                     Bitmap& bitmap) {
  if (progress.pass < 0 || !bitmap.Width()) return Kept::Nothing;
  // A row whose pixels were stored before the end of the data was sought
  // has moved libpng's row or pass on.
  int pass = progress.pass;
  png_uint_32 row = progress.row;
  const bool stored =
      png_get_current_pass_number(png) != pass || png_get_current_row_number(png) != row;
  if (stored) ++row;
  if (row == 0 && (pass == 0 || !progress.interlaced)) return Kept::Nothing;
  Bitmap* alphaChannel = progress.alpha ? &bitmap.AlphaChannel() : nullptr;
  if (alphaChannel && alphaChannel->Width() != bitmap.Width()) return Kept::Nothing;
  // A straight image's last row still waits in the scratch row to be split.
  if (stored && alphaChannel && !progress.interlaced) {
    const int y = static_cast<int>(row - 1);
    SplitAlpha(scratch.bytes.get(), bitmap.Row(y), alphaChannel->Row(y), progress.width);
  }

  for (png_uint_32 y = 0; y < progress.height; ++y) {
    const auto reached = [&](png_uint_32 x) {
      if (!progress.interlaced) return y < row;
      const int p = kAdam7Pass[y & 7][x & 7];
      return p < pass || (p == pass && y < row);
    };
    uint8_t* alpha = alphaChannel ? alphaChannel->Row(static_cast<int>(y)) : nullptr;
    // Straight images with alpha keep one row of scratch, already split.
    const uint8_t* bgra =
        alpha && progress.interlaced ? scratch.bytes.get() + progress.rowBytes * y : nullptr;
    for (png_uint_32 x = 0; x < progress.width; ++x) {
      if (!reached(x)) {
        WhitenPixel(bitmap, x, y);
        if (alpha) alpha[x] = 255;
      } else if (bgra) {
        SplitAlpha(bgra + 4 * static_cast<size_t>(x), bitmap.Row(static_cast<int>(y)) + 3 * x,
                   alpha + x, 1);
      }
    }
  }
  return row >= progress.height && (!progress.interlaced || pass == 6) ? Kept::All : Kept::Part;
}

class PngReader final : public FormatReader {
 public:
  FrameProbe Probe(ByteSource& source, int frame) const override {
    return frame == 0 ? ProbePngHeader(source) : FrameProbe{ProbePngHeader(source).FrameCount};
  }
  bool ProbesHeaderOnly() const override { return true; }
  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, {}, detail);
  }
  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      CancelToken /*cancel*/, std::string& detail) const override {
    bitmap.RemoveAlphaChannel();
    if (params.FrameIndex != 0 || file.size < 8 || png_sig_cmp(file.data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &detail, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
      png_destroy_read_struct(&png, nullptr, nullptr);
      return false;
    }
    MemoryInput input{file.data, file.size, 0, false};
    Scratch scratch;
    Progress progress;
    bool ok = pictavo::Decode(png, info, input, bitmap, params, maxPixels, scratch, progress);
    // A file that stops short keeps the rows it holds, as viewers show it.
    const Kept kept =
        !ok && input.ranOut ? KeepWhatWasRead(png, progress, scratch, bitmap) : Kept::Nothing;
    if (kept != Kept::Nothing) {
      params.SourceWidth = static_cast<int>(progress.width);
      params.SourceHeight = static_cast<int>(progress.height);
      ReadDensity(png, info, params);
      params.EndedEarly = kept == Kept::Part;
      detail.clear();
      ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakePngReader() { return std::make_unique<PngReader>(); }

}  // namespace pictavo

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
// jerror.h after it: the message codes.
#include <jerror.h>

#include "codecs/jpeg_dct_method.h"
#include "codecs/jpeg_errors.h"
#include "imaging/readers/exif_density.h"
#include "imaging/readers/format_reader.h"
#include "imaging/readers/header_probes.h"

namespace pictavo {
namespace {

// Progressive files may have any number of scans, each a pass over the whole
// image; real encoders write about ten. Beyond a few hundred (fewer for very
// large images) the data is taken as hostile.
constexpr int kMaxScans = 500;
constexpr int kMinScanLimit = 50;
constexpr uint64_t kScanPixelBudget = 4000ull * 1000 * 1000;

void LimitScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  const uint64_t pixels = uint64_t{dinfo->image_width} * dinfo->image_height;
  const uint64_t byBudget = pixels ? kScanPixelBudget / pixels : kMaxScans;
  const int limit = static_cast<int>(std::clamp<uint64_t>(byBudget, kMinScanLimit, kMaxScans));
  if (dinfo->input_scan_number > limit) JpegJumpBack(cinfo);
}

int ReductionShift(const ImageParams& params, JDIMENSION width, JDIMENSION height) {
  switch (params.JpegReduction) {
    case 0: {
      const int w = params.SizeHintWidth, h = params.SizeHintHeight;
      if (w <= 0 || h <= 0) return 0;
      for (int n = 3; n > 0; --n) {
        if (static_cast<int64_t>(width >> n) >= w && static_cast<int64_t>(height >> n) >= h) {
          return n;
        }
      }
      return 0;
    }
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    default:
      return 0;
  }
}

// Bytes a decode to the output size set in cinfo takes: the pixels it
// delivers, the rows libjpeg works on, and for a file of several scans the
// coefficients of the whole image, which libjpeg keeps whatever the scale.
uint64_t DecodeBytes(j_decompress_ptr cinfo) {
  jpeg_calc_output_dimensions(cinfo);
  const uint64_t width = cinfo->output_width;
  uint64_t bytes = width * cinfo->output_height * 3;
  // Up to two bands of max_v_samp_factor block rows per component, in
  // samples and in colour-converted rows; CMYK rows come on top.
  const uint64_t band = uint64_t{16} * static_cast<unsigned>(cinfo->max_v_samp_factor);
  bytes += 2 * band * width * static_cast<unsigned>(cinfo->num_components) + 16 * width * 4;
  if (jpeg_has_multiple_scans(cinfo)) {
    for (int c = 0; c < cinfo->num_components; ++c) {
      const jpeg_component_info& component = cinfo->comp_info[c];
      bytes += uint64_t{component.width_in_blocks} * component.height_in_blocks * DCTSIZE2 *
               sizeof(JCOEF);
    }
  }
  return bytes;
}

// Over the budget, the smallest scale of eighths whose output still covers
// the least size; the full size when none is smaller.
void ScaleWithinBudget(j_decompress_ptr cinfo, const ImageParams& params) {
  if (params.JpegMemoryBudget == 0 || params.JpegLeastWidth <= 0 || params.JpegLeastHeight <= 0)
    return;
  if (DecodeBytes(cinfo) <= params.JpegMemoryBudget) return;
  for (unsigned eighths = 1; eighths <= 8; ++eighths) {
    cinfo->scale_num = eighths;
    cinfo->scale_denom = 8;
    jpeg_calc_output_dimensions(cinfo);
    if (cinfo->output_width >= static_cast<JDIMENSION>(params.JpegLeastWidth) &&
        cinfo->output_height >= static_cast<JDIMENSION>(params.JpegLeastHeight))
      return;
  }
}

void ReadDensity(j_decompress_ptr cinfo, ImageParams& params) {
  if (cinfo->saw_JFIF_marker && (cinfo->density_unit == 1 || cinfo->density_unit == 2)) {
    const int unit = cinfo->density_unit == 1 ? 2 : 3;
    const int x = DotsPerInch(cinfo->X_density, unit);
    const int y = DotsPerInch(cinfo->Y_density, unit);
    if (x > 0 && y > 0) {
      params.DpiX = x;
      params.DpiY = y;
      return;
    }
  }
  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6) continue;
    if (std::memcmp(marker->data, "Exif\0\0", 6) != 0) continue;
    if (ExifResolution(marker->data + 6, marker->data_length - 6, params.DpiX, params.DpiY)) return;
  }
}

// libjpeg's error manager with what the reader learns from its warnings.
struct ReaderErrors {
  JpegErrorJump jump;  // first: libjpeg's pointer to the manager is to it
  long endedAtRow;     // the first row the data did not reach, or -1
  bool endedEarly;
};

// Warnings leave the decode going, as in viewers: libjpeg recovers from
// stray bytes and damaged segments on its own. When a scan's data stop
// short (the file ends, or a marker comes early), one pass over all colours
// (the common baseline file) has its rows complete up to the band being
// decoded, and the rest is made white; files of several scans keep what
// libjpeg makes of them. A file that only lacks its end marker has all its
// data: libjpeg then warns of the end but never needs the missing bits.
void NoteWarning(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<ReaderErrors*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  if (level >= 0 || !cinfo->is_decompressor || errors->endedEarly || code != JWRN_HIT_MARKER)
    return;
  errors->endedEarly = true;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->progressive_mode || d->input_scan_number != 1 || d->comps_in_scan != d->num_components)
    return;
#if JPEG_LIB_VERSION >= 70
  const long band = long{d->max_v_samp_factor} * d->min_DCT_v_scaled_size;
#else
  const long band = long{d->max_v_samp_factor} * d->min_DCT_scaled_size;
#endif
  errors->endedAtRow = long{d->input_iMCU_row} * band;
}

// Converts one CMYK row to blue, green, red. Inks are stored inverted
// (255 is no ink) as Adobe writes them; files without the Adobe marker are
// taken the same way, as viewers take them.
void CmykToBgr(const JSAMPLE* in, uint8_t* out, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    const int c = in[0], m = in[1], y = in[2], k = in[3];
    out[0] = static_cast<uint8_t>((y * k + 127) / 255);
    out[1] = static_cast<uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

// Everything that may be jumped over lives in C structures: no destructor
// runs between setjmp and longjmp.
bool Decode(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
            std::string& detail) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  ReaderErrors errors;
  cinfo.err = UseJpegErrorJump(errors.jump, false);
  cinfo.err->emit_message = NoteWarning;
  errors.endedAtRow = -1;
  errors.endedEarly = false;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = LimitScans;

  if (setjmp(errors.jump.jump)) {
    jpeg_destroy_decompress(&cinfo);
    detail = errors.jump.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, file.data, static_cast<unsigned long>(file.size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);

  if (!FrameFits(cinfo.image_width, cinfo.image_height, maxPixels)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  const int shift = ReductionShift(params, cinfo.image_width, cinfo.image_height);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1u << shift;
  cinfo.dct_method = JpegDctMethodFor(params.JpegDctMethod);
  if (shift == 0) ScaleWithinBudget(&cinfo, params);

  jpeg_start_decompress(&cinfo);
  const JDIMENSION width = cinfo.output_width, height = cinfo.output_height;
  if (!bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), PixelFormat::pf24RGB)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY cmykRows = nullptr;
  constexpr int kBatch = 16;
  if (cmyk) {
    cmykRows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                          width * 4, kBatch);
  }
  JSAMPROW rows[kBatch];
  while (cinfo.output_scanline < height) {
    const JDIMENSION first = cinfo.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kBatch, height - first);
    for (JDIMENSION i = 0; i < count; ++i) {
      rows[i] = cmyk ? cmykRows[i] : bitmap.Row(static_cast<int>(first + i));
    }
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, count);
    if (got == 0) JpegJumpBack(reinterpret_cast<j_common_ptr>(&cinfo));
    if (cmyk) {
      for (JDIMENSION i = 0; i < got; ++i) {
        CmykToBgr(cmykRows[i], bitmap.Row(static_cast<int>(first + i)), width);
      }
    }
  }
  if (errors.endedEarly) {
    // Nothing decoded is no image.
    if (errors.endedAtRow == 0) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    for (long y = errors.endedAtRow; y >= 0 && y < static_cast<long>(height); ++y)
      std::memset(bitmap.Row(static_cast<int>(y)), 0xFF, static_cast<size_t>(width) * 3);
    params.EndedEarly = true;
  }
  params.SourceWidth = static_cast<int>(cinfo.image_width);
  params.SourceHeight = static_cast<int>(cinfo.image_height);
  ReadDensity(&cinfo, params);
  // The rows are all in; a missing end marker after them is no damage.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

class JpegReader final : public FormatReader {
 public:
  FrameProbe Probe(ByteSource& source, int frame) const override {
    return frame == 0 ? ProbeJpegHeader(source) : FrameProbe{ProbeJpegHeader(source).FrameCount};
  }
  bool ProbesHeaderOnly() const override { return true; }
  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, {}, detail);
  }
  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      CancelToken /*cancel*/, std::string& detail) const override {
    bitmap.RemoveAlphaChannel();
    if (params.FrameIndex != 0 || file.size < 4) return false;
    return pictavo::Decode(file, bitmap, params, maxPixels, detail);
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeJpegReader() { return std::make_unique<JpegReader>(); }

}  // namespace pictavo

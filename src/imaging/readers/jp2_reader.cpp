// JPEG 2000 files (JP2) and code streams through OpenJPEG.

#include <openjpeg.h>

#include <algorithm>
#include <cmath>

#include "imaging/readers/boxes.h"
#include "imaging/readers/formats_support.h"
#include "imaging/readers/openjpeg_decoder.h"

namespace pictavo {
namespace {

// The code stream of a JP2 file is the body of its top-level 'jp2c' box.
ByteView CodeStreamOf(ByteView file) {
  // ChildBoxes looks at top-level boxes only. A file without a 'jp2c' box yields an empty view,
  // which PlausibleJ2kLayout then rejects.
  return formats::FindBox(formats::ChildBoxes(file), formats::FourCC("jp2c")).value_or(ByteView{});
}

// Number of halvings that keep the image at least as large as the hint.
uint32_t ReductionFor(const ImageParams& params, uint32_t width, uint32_t height,
                      uint32_t resolutions) {
  // An explicit JpegReduction, or a hint that is missing or not positive, means no reduction here.
  if (params.JpegReduction != 0 || params.SizeHintWidth <= 0 || params.SizeHintHeight <= 0)
    return 0;
  uint32_t r = 0;
  // The loop stops before reaching the stream's resolution count and before a shift of 31.
  // Example: 4000x3000 with a hint of 900x700 passes r=1 (2000x1500) and r=2 (1000x750), then
  // fails at 500x375, so 2 is returned.
  while (r + 1 < resolutions && r + 1 < 31) {
    // Sizes round up at each level, so width 1001 becomes 501 after one halving and 251 after two.
    const uint32_t w = (width + (1u << (r + 1)) - 1) >> (r + 1);
    const uint32_t h = (height + (1u << (r + 1)) - 1) >> (r + 1);
    if (w < static_cast<uint32_t>(params.SizeHintWidth) ||
        h < static_cast<uint32_t>(params.SizeHintHeight))
      break;
    ++r;
  }
  return r;
}

// One sample scaled to 8 bits.
inline int Sample8(const opj_image_comp_t& c, size_t index) {
  int64_t v = c.data[index];
  // Signed samples are shifted up by half their range (+2048 at precision 12). Both kinds then map
  // onto 0..2^prec-1 before scaling.
  if (c.sgnd) v += int64_t{1} << (c.prec - 1);
  const int64_t maxValue = (int64_t{1} << c.prec) - 1;
  v = std::clamp<int64_t>(v, 0, maxValue);
  // Scaling rounds to nearest. At precision 12, maxValue is 4095, and a sample of 2048 gives
  // (522240+2047)/4095 = 128.
  return static_cast<int>((v * 255 + maxValue / 2) / maxValue);
}

// One reader serves both JP2 files and bare code streams. m_format chooses the OpenJPEG codec that
// Open creates and decides whether the layout check looks inside the 'jp2c' box.
class Jpeg2000Reader : public FormatReader {
 public:
  explicit Jpeg2000Reader(OPJ_CODEC_FORMAT format) : m_format(format) {}

  // Reports one frame when the header opens and zero otherwise; no image data is decoded.
  int FrameCount(ByteView file) const override {
    Decoded d;
    return Open(file, d) ? 1 : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    Decoded d;
    if (params.FrameIndex != 0 || !Open(file, d)) return false;
    opj_image_t* image = d.image.get();
    // These are computed as unsigned values before the ordering check below. That check rejects
    // the case x1 <= x0 before either value is used.
    const uint32_t fullWidth = image->x1 - image->x0;
    const uint32_t fullHeight = image->y1 - image->y0;
    if (image->x1 <= image->x0 || image->y1 <= image->y0 ||
        !FrameFits(fullWidth, fullHeight, maxPixels))
      return false;
    if (image->numcomps == 0) return false;
    for (uint32_t i = 0; i < image->numcomps; ++i) {
      const opj_image_comp_t& c = image->comps[i];
      // A precision of 1..31 keeps Sample8's shifts in range, and nonzero steps keep place from
      // dividing by zero.
      if (c.prec < 1 || c.prec > 31 || c.dx == 0 || c.dy == 0) return false;
    }

    // If the codestream info cannot be obtained, one resolution is assumed, which means no
    // reduction is tried.
    uint32_t resolutions = 1;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(d.codec.get())) {
      if (info->m_default_tile_info.tccp_info) {
        // The smallest resolution count across components bounds the reduction, because every
        // component must have the chosen level.
        resolutions = info->m_default_tile_info.tccp_info[0].numresolutions;
        for (uint32_t i = 1; i < info->nbcomps; ++i)
          resolutions =
              std::min(resolutions, info->m_default_tile_info.tccp_info[i].numresolutions);
      }
      opj_destroy_cstr_info(&info);
    }
    const uint32_t reduce = ReductionFor(params, fullWidth, fullHeight, resolutions);
    // This must be set before opj_decode, which then delivers each component already halved reduce
    // times.
    if (reduce && !opj_set_decoded_resolution_factor(d.codec.get(), reduce)) return false;
    if (!opj_decode(d.codec.get(), d.stream.get(), image) ||
        !opj_end_decompress(d.codec.get(), d.stream.get()))
      return false;

    // A palette turns the one index component into the palette's columns
    // while decoding: what is delivered is counted afterwards.
    const uint32_t numComps = image->numcomps;
    // The checks are repeated after decoding because a palette can change numcomps and each
    // component's data, size and precision.
    if (numComps == 0) return false;
    for (uint32_t i = 0; i < numComps; ++i) {
      const opj_image_comp_t& c = image->comps[i];
      if (!c.data || c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31) return false;
    }
    // The image's own size, not its components': these may be subsampled.
    const auto reduced = [reduce](uint32_t v) {
      // Each image coordinate is reduced with rounding up, and the two results are subtracted. For
      // x0=1, x1=10 and reduce 1, this gives 5-1 = 4.
      return static_cast<uint32_t>((uint64_t{v} + (uint64_t{1} << reduce) - 1) >> reduce);
    };
    const int width = static_cast<int>(reduced(image->x1) - reduced(image->x0));
    const int height = static_cast<int>(reduced(image->y1) - reduced(image->y0));
    if (width <= 0 || height <= 0) return false;
    if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
      return false;

    // Palette-expanded or plain: 1-2 components are gray (+alpha), 3-4 colour (+alpha).
    const bool colour = numComps >= 3 && image->color_space != OPJ_CLRSPC_GRAY;
    // The alpha component follows the colour channels: component 1 for gray, component 3 for
    // colour.
    const uint32_t alphaIndex = colour ? 3 : 1;
    // In CMYK the fourth component is the black ink, so no alpha plane is made for it.
    const bool hasAlpha = numComps > alphaIndex && image->color_space != OPJ_CLRSPC_CMYK;
    const bool ycc = colour && image->color_space == OPJ_CLRSPC_SYCC;
    std::unique_ptr<Bitmap> alpha = hasAlpha ? formats::MakeAlphaPlane(bitmap) : nullptr;

    // Components may be subsampled: each is addressed in proportion to the image.
    const auto place = [reduce](int pixel, uint32_t origin, uint32_t step, uint32_t size) {
      // Maps an output pixel back to full-resolution image coordinates, then to an index on the
      // component's grid, whose first sample sits at ceil(origin/step). The offset is then reduced
      // again. With step 2, origin 0 and no reduction, pixel 5 reads sample 2.
      const uint64_t full = (static_cast<uint64_t>(pixel) << reduce) + origin;
      const uint64_t first = (uint64_t{origin} + step - 1) / step;
      // A position at or before the component's first sample reads sample 0.
      const uint64_t index = full / step > first ? (full / step - first) >> reduce : 0;
      // The index is clamped to the last sample, so rounding never reads past a row or column.
      return static_cast<size_t>(std::min<uint64_t>(index, size - 1));
    };
    const auto at = [&](uint32_t comp, int x, int y) {
      const opj_image_comp_t& c = image->comps[comp];
      const size_t cx = place(x, image->x0, c.dx, c.w), cy = place(y, image->y0, c.dy, c.h);
      // Components are stored row by row, so row cy starts at cy * c.w.
      return Sample8(c, cy * c.w + cx);
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int r, g, b;
        if (!colour) {
          // One or two components, or any gray colour space, copy component 0 to all three
          // channels.
          r = g = b = at(0, x, y);
        } else if (ycc) {
          // Converts YCbCr with the full-range coefficients JFIF uses. Chroma is centred on 128
          // after the 8-bit scaling, and each result is clamped and rounded.
          const double yy = at(0, x, y), cb = at(1, x, y) - 128.0, cr = at(2, x, y) - 128.0;
          r = static_cast<int>(std::lround(std::clamp(yy + 1.402 * cr, 0.0, 255.0)));
          g = static_cast<int>(
              std::lround(std::clamp(yy - 0.344136 * cb - 0.714136 * cr, 0.0, 255.0)));
          b = static_cast<int>(std::lround(std::clamp(yy + 1.772 * cb, 0.0, 255.0)));
        } else {
          r = at(0, x, y);
          g = at(1, x, y);
          b = at(2, x, y);
        }
        // PutBgr takes blue first, while r, g and b keep the stream's component order.
        formats::PutBgr(bitmap, x, y, static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                        static_cast<uint8_t>(r));
        // Alpha is scaled to 8 bits by Sample8, the same way as colour.
        if (alpha) alpha->Row(y)[x] = static_cast<uint8_t>(at(alphaIndex, x, y));
      }
    }
    // AttachAlphaIfUsed takes ownership of the plane and decides whether the bitmap keeps it.
    formats::AttachAlphaIfUsed(bitmap, std::move(alpha));
    // The source size reports the full-resolution image. The size hint is overwritten with the
    // delivered size, which may be reduced.
    params.SourceWidth = static_cast<int>(fullWidth);
    params.SourceHeight = static_cast<int>(fullHeight);
    params.SizeHintWidth = width;
    params.SizeHintHeight = height;
    return true;
  }

 private:
  using Decoded = OpenJpegDecoder;

  bool Open(ByteView file, Decoded& d) const {
    // The 12-byte floor and the layout check run before OpenJPEG reads anything. For JP2 the check
    // applies to the code stream in the 'jp2c' box, while d.Open still receives the whole file.
    return file.data && file.size >= 12 &&
           PlausibleJ2kLayout(m_format == OPJ_CODEC_JP2 ? CodeStreamOf(file) : file) &&
           d.Open(file, m_format);
  }

  OPJ_CODEC_FORMAT m_format;
};

}  // namespace

std::unique_ptr<FormatReader> MakeJp2Reader() {
  return std::make_unique<Jpeg2000Reader>(OPJ_CODEC_JP2);
}
std::unique_ptr<FormatReader> MakeJ2kReader() {
  return std::make_unique<Jpeg2000Reader>(OPJ_CODEC_J2K);
}

}  // namespace pictavo

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/readers/exif_density.h"
#include "imaging/readers/format_reader.h"
#include "imaging/readers/tiff_memory.h"

namespace pictavo {
namespace {

// Directory chains longer than this are taken as hostile.
constexpr tdir_t kMaxPages = 65535;

void ReadDensity(TIFF* tif, ImageParams& params) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
    return;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER) return;
  const int dpiX = DotsPerInch(x, unit), dpiY = DotsPerInch(y, unit);
  if (dpiX > 0 && dpiY > 0) {
    params.DpiX = dpiX;
    params.DpiY = dpiY;
  }
}

// Bilevel strips: the bits are copied, turned so that 1 is white.
bool ReadBilevelStrips(TIFF* tif, uint32_t width, uint32_t height, bool minIsWhite,
                       Bitmap& bitmap) {
  const tmsize_t scanline = TIFFScanlineSize(tif);
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  if (scanline <= 0 || static_cast<size_t>(scanline) < bytes) return false;
  std::vector<uint8_t> row(static_cast<size_t>(scanline));
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) return false;
    uint8_t* out = bitmap.Row(static_cast<int>(y));
    if (minIsWhite) {
      for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~row[i]);
    } else {
      std::memcpy(out, row.data(), bytes);
    }
  }
  return true;
}

bool HasAlphaSample(TIFF* tif) {
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || !kinds) return false;
  for (uint16_t i = 0; i < count; ++i) {
    if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) return true;
  }
  return false;
}

// Everything else through libtiff's RGBA interface, rows as stored (the
// Orientation tag is not applied).
bool ReadThroughRgba(TIFF* tif, uint32_t width, uint32_t height, bool bilevel, Bitmap& bitmap) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) return false;
  const size_t pixels = static_cast<size_t>(width) * height;
  std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[pixels]);
  if (!raster) return false;
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif, 1, message)) return false;
  image.req_orientation = image.orientation;
  const int ok = TIFFRGBAImageGet(&image, raster.get(), width, height);
  const bool alpha = image.alpha != 0 && HasAlphaSample(tif);
  TIFFRGBAImageEnd(&image);
  if (!ok) return false;

  if (bilevel) {
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* out = bitmap.Row(static_cast<int>(y));
      std::memset(out, 0, bitmap.RowLength());
      const uint32_t* in = raster.get() + static_cast<size_t>(y) * width;
      for (uint32_t x = 0; x < width; ++x) {
        if (TIFFGetR(in[x]) >= 128) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    return true;
  }
  Bitmap* alphaChannel = alpha ? &bitmap.AlphaChannel() : nullptr;
  if (alphaChannel && alphaChannel->Width() != bitmap.Width()) return false;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = bitmap.Row(static_cast<int>(y));
    uint8_t* a = alphaChannel ? alphaChannel->Row(static_cast<int>(y)) : nullptr;
    const uint32_t* in = raster.get() + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x, out += 3) {
      uint32_t r = TIFFGetR(in[x]), g = TIFFGetG(in[x]), b = TIFFGetB(in[x]);
      if (a) {
        // libtiff hands out premultiplied colour; the bitmap keeps it straight.
        const uint32_t level = TIFFGetA(in[x]);
        a[x] = static_cast<uint8_t>(level);
        if (level == 0) {
          r = g = b = 0;
        } else if (level < 255) {
          r = std::min<uint32_t>(255, (r * 255 + level / 2) / level);
          g = std::min<uint32_t>(255, (g * 255 + level / 2) / level);
          b = std::min<uint32_t>(255, (b * 255 + level / 2) / level);
        }
      }
      out[0] = static_cast<uint8_t>(b);
      out[1] = static_cast<uint8_t>(g);
      out[2] = static_cast<uint8_t>(r);
    }
  }
  return true;
}

class TiffReader final : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    TiffHandle tiff(file, kDefaultMaxPixels);
    if (!tiff) return 0;
    const tdir_t pages = TIFFNumberOfDirectories(tiff.get());
    return static_cast<int>(std::min<tdir_t>(pages, kMaxPages));
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    if (params.FrameIndex < 0 || static_cast<tdir_t>(params.FrameIndex) >= kMaxPages) return false;
    TiffHandle tiff(file, maxPixels);
    if (!tiff) return false;
    TIFF* tif = tiff.get();
    if (params.FrameIndex != 0 && !TIFFSetDirectory(tif, static_cast<tdir_t>(params.FrameIndex))) {
      return false;
    }
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
      return false;
    }
    if (!FrameFits(width, height, maxPixels) || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
      return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool bilevel =
        bits == 1 && samples == 1 &&
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    const PixelFormat format = bilevel ? PixelFormat::pf1g : PixelFormat::pf24RGB;
    if (!bitmap.Allocate(static_cast<int>(width), static_cast<int>(height), format)) return false;

    bool ok;
    if (bilevel && !TIFFIsTiled(tif)) {
      ok = ReadBilevelStrips(tif, width, height, photometric == PHOTOMETRIC_MINISWHITE, bitmap);
    } else {
      ok = ReadThroughRgba(tif, width, height, bilevel, bitmap);
    }
    if (!ok) return false;
    params.SourceWidth = static_cast<int>(width);
    params.SourceHeight = static_cast<int>(height);
    ReadDensity(tif, params);
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeTiffReader() { return std::make_unique<TiffReader>(); }

}  // namespace pictavo

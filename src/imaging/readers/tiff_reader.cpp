#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "imaging/byte_source.h"
#include "imaging/readers/exif_density.h"
#include "imaging/readers/format_reader.h"
#include "imaging/readers/tiff_memory.h"
#include "imaging/readers/tiff_samples.h"

namespace pictavo {
namespace {

// Directory chains longer than this are taken as hostile.
constexpr tdir_t kMaxPages = kMaxFrames;
constexpr int kMaxExtraSamples = 8;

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

// How much of a page the file holds when it stops short: strips and tiles
// whose data run past its end are white, the others are read as usual.
struct PageCut {
  bool endedEarly = false;
  bool anyRead = false;
  bool headOfStripTried = false;  // a file stops inside one strip only
};

// Whether a strip or tile's data run past the end of the file. Data that
// are all there but fail to decode are damage, not an early end.
bool StrileCutShort(TIFF* tif, uint32_t strile) {
  const toff_t size = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
  const uint64_t offset = TIFFGetStrileOffset(tif, strile);
  const uint64_t count = TIFFGetStrileByteCount(tif, strile);
  return count > 0 && (offset >= size || count > size - offset);
}

// The same for the strips or tiles at (x, y) of every sample plane.
bool CutShortAt(TIFF* tif, uint32_t x, uint32_t y) {
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
  for (uint16_t plane = 0; plane < planes; ++plane) {
    const uint32_t strile =
        TIFFIsTiled(tif) ? TIFFComputeTile(tif, x, y, 0, plane) : TIFFComputeStrip(tif, y, plane);
    if (StrileCutShort(tif, strile)) return true;
  }
  return false;
}

// The first row of the strip after the one holding row y.
uint32_t NextStripRow(TIFF* tif, uint32_t y, uint32_t height) {
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip >= height) return height;
  return std::min(height, (y / rowsPerStrip + 1) * rowsPerStrip);
}

uint64_t BitmapBytes(const Bitmap& bitmap) {
  return static_cast<uint64_t>(bitmap.RowLength()) * static_cast<uint64_t>(bitmap.Height());
}

// Of the strip holding row y, which the file stops inside, the rows its
// bytes still hold: each is handed to take(row, samples) in order, and the
// first row not handed over is returned (y when none is). Only for
// compressions whose decoders fail when their data run out, rather than
// make rows up; the strip's rows are decoded into a store no larger than
// maxBytes. Tried once a page: strips that overlap are no cut file's.
uint32_t ReadHeadOfCutStrip(TIFF* tif, uint32_t y, uint32_t height, uint64_t maxBytes, PageCut& cut,
                            const std::function<void(uint32_t, const uint8_t*)>& take) {
  if (cut.headOfStripTried) return y;
  cut.headOfStripTried = true;
  uint16_t compression = COMPRESSION_NONE, fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
      break;
    default:
      return y;
  }
  const uint32_t strip = TIFFComputeStrip(tif, y, 0);
  const uint32_t next = NextStripRow(tif, y, height);
  const tmsize_t scanline = TIFFScanlineSize(tif);
  const toff_t size = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
  const uint64_t offset = TIFFGetStrileOffset(tif, strip);
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  const uint32_t top = rowsPerStrip ? strip * std::min(rowsPerStrip, height) : 0;
  if (fillOrder != FILLORDER_MSB2LSB || scanline <= 0 || offset >= size || top > y || next <= y ||
      static_cast<uint64_t>(scanline) * (next - top) > maxBytes)
    return y;
  std::vector<uint8_t> raw(static_cast<size_t>(size - offset));
  const thandle_t client = TIFFClientdata(tif);
  if (TIFFGetSeekProc(tif)(client, offset, SEEK_SET) != offset ||
      TIFFGetReadProc(tif)(client, raw.data(), static_cast<tmsize_t>(raw.size())) !=
          static_cast<tmsize_t>(raw.size()))
    return y;
  // The most rows that decode from what is there, found by halving: the
  // decoders start the strip afresh on each call. The whole strip is never
  // asked for: libtiff decodes that in one go through another library,
  // which can hand back a made-up last pixel when the data stop short.
  std::vector<uint8_t> rows(static_cast<size_t>(scanline) * (next - top));
  const auto decodes = [&](uint32_t count) {
    return TIFFReadFromUserBuffer(tif, strip, raw.data(), static_cast<tmsize_t>(raw.size()),
                                  rows.data(), scanline * count) != 0;
  };
  uint32_t good = 0, bad = next - top;
  while (bad - good > 1) {
    const uint32_t middle = good + (bad - good) / 2;
    (decodes(middle) ? good : bad) = middle;
  }
  if (good <= y - top || !decodes(good)) return y;
  for (uint32_t row = y; row < top + good; ++row)
    take(row, rows.data() + static_cast<size_t>(scanline) * (row - top));
  return top + good;
}

// Makes columns [left, left + columns) of rows [top, bottom) opaque white.
void Whiten(Bitmap& bitmap, Bitmap* alphaChannel, uint32_t left, uint32_t columns, uint32_t top,
            uint32_t bottom) {
  for (uint32_t y = top; y < bottom; ++y) {
    uint8_t* row = bitmap.Row(static_cast<int>(y));
    if (bitmap.GetPixelFormat() == PixelFormat::pf1g) {
      for (uint32_t x = left; x < left + columns; ++x)
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    } else {
      std::memset(row + 3 * static_cast<size_t>(left), 0xFF, 3 * static_cast<size_t>(columns));
    }
    if (alphaChannel) std::memset(alphaChannel->Row(static_cast<int>(y)) + left, 0xFF, columns);
  }
}

// Every row of a stripped page handed to store(row, samples) in order; the
// rows a file that stops short does not hold are white. False when the
// page is damaged rather than cut.
bool ReadStripRows(TIFF* tif, uint32_t width, uint32_t height, std::vector<uint8_t>& row,
                   Bitmap& bitmap, Bitmap* alphaChannel, PageCut& cut,
                   const std::function<void(uint32_t, const uint8_t*)>& store) {
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
      if (!CutShortAt(tif, 0, y)) return false;
      const uint32_t next = NextStripRow(tif, y, height);
      const uint32_t white = ReadHeadOfCutStrip(tif, y, height, BitmapBytes(bitmap), cut, store);
      Whiten(bitmap, alphaChannel, 0, width, white, next);
      cut.endedEarly = true;
      y = next - 1;
      continue;
    }
    store(y, row.data());
  }
  return true;
}

// Bilevel strips: the bits are copied, turned so that 1 is white.
bool ReadBilevelStrips(TIFF* tif, uint32_t width, uint32_t height, bool minIsWhite, Bitmap& bitmap,
                       PageCut& cut) {
  const tmsize_t scanline = TIFFScanlineSize(tif);
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  if (scanline <= 0 || static_cast<size_t>(scanline) < bytes) return false;
  std::vector<uint8_t> row(static_cast<size_t>(scanline));
  const auto store = [&](uint32_t y, const uint8_t* samples) {
    uint8_t* out = bitmap.Row(static_cast<int>(y));
    if (minIsWhite) {
      for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~samples[i]);
    } else {
      std::memcpy(out, samples, bytes);
    }
    cut.anyRead = true;
  };
  return ReadStripRows(tif, width, height, row, bitmap, nullptr, cut, store);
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

// Converts a band of libtiff's RGBA rows, `width` pixels each, to columns
// [left, left + width) of the bitmap (and its alpha).
void StoreRgbaRows(const uint32_t* raster, uint32_t left, uint32_t width, uint32_t firstRow,
                   uint32_t rows, bool bilevel, Bitmap& bitmap, Bitmap* alphaChannel) {
  for (uint32_t r = 0; r < rows; ++r) {
    const int y = static_cast<int>(firstRow + r);
    const uint32_t* in = raster + static_cast<size_t>(r) * width;
    uint8_t* out = bitmap.Row(y);
    if (bilevel) {
      if (left == 0) std::memset(out, 0, bitmap.RowLength());
      for (uint32_t i = 0; i < width; ++i) {
        const uint32_t x = left + i;
        const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
        out[x >> 3] = TIFFGetR(in[i]) >= 128 ? out[x >> 3] | bit : out[x >> 3] & ~bit;
      }
      continue;
    }
    out += 3 * static_cast<size_t>(left);
    uint8_t* a = alphaChannel ? alphaChannel->Row(y) + left : nullptr;
    for (uint32_t x = 0; x < width; ++x, out += 3) {
      uint32_t red = TIFFGetR(in[x]), green = TIFFGetG(in[x]), blue = TIFFGetB(in[x]);
      if (a) {
        // libtiff hands out premultiplied colour; the bitmap keeps it straight.
        const uint32_t level = TIFFGetA(in[x]);
        a[x] = static_cast<uint8_t>(level);
        if (level == 0) {
          red = green = blue = 0;
        } else if (level < 255) {
          red = std::min<uint32_t>(255, (red * 255 + level / 2) / level);
          green = std::min<uint32_t>(255, (green * 255 + level / 2) / level);
          blue = std::min<uint32_t>(255, (blue * 255 + level / 2) / level);
        }
      }
      out[0] = static_cast<uint8_t>(blue);
      out[1] = static_cast<uint8_t>(green);
      out[2] = static_cast<uint8_t>(red);
    }
  }
}

// A band that failed as a whole, strip by strip or tile by tile: those the
// file stops short of are white.
bool ReadBandInPieces(TIFF* tif, TIFFRGBAImage& image, uint32_t* raster, uint32_t width,
                      uint32_t top, uint32_t rows, bool bilevel, Bitmap& bitmap,
                      Bitmap* alphaChannel, PageCut& cut) {
  uint32_t pieceWidth = width, pieceLength = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pieceWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &pieceLength);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &pieceLength);
  }
  if (pieceWidth == 0 || pieceLength == 0) return false;
  const uint32_t bottom = top + rows;
  for (uint32_t y = top; y < bottom; y += std::min(pieceLength, bottom - y)) {
    const uint32_t length = std::min(pieceLength, bottom - y);
    for (uint32_t x = 0; x < width; x += std::min(pieceWidth, width - x)) {
      const uint32_t columns = std::min(pieceWidth, width - x);
      image.row_offset = static_cast<int>(y);
      image.col_offset = static_cast<int>(x);
      if (TIFFRGBAImageGet(&image, raster, columns, length)) {
        StoreRgbaRows(raster, x, columns, y, length, bilevel, bitmap, alphaChannel);
        cut.anyRead = true;
        continue;
      }
      if (!CutShortAt(tif, x, y)) return false;
      Whiten(bitmap, alphaChannel, x, columns, y, y + length);
      cut.endedEarly = true;
    }
  }
  return true;
}

// Everything else through libtiff's RGBA interface, a band of whole strips
// or tiles at a time, rows as stored (the Orientation tag is not applied).
bool ReadThroughRgba(TIFF* tif, uint32_t width, uint32_t height, bool bilevel, Bitmap& bitmap,
                     PageCut& cut) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) return false;
  uint32_t band = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  }
  if (band == 0 || band > height) band = height;
  // Bands of a few rows are gathered, keeping whole strips per call.
  if (band < 64) band = std::min(height, band * ((64 + band - 1) / band));
  std::unique_ptr<uint32_t[]> raster(new (std::nothrow)
                                         uint32_t[static_cast<size_t>(width) * band]);
  if (!raster) return false;

  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif, 1, message)) return false;
  image.req_orientation = image.orientation;
  Bitmap* alphaChannel = nullptr;
  if (!bilevel && image.alpha != 0 && HasAlphaSample(tif)) {
    alphaChannel = &bitmap.AlphaChannel();
    if (alphaChannel->Width() != bitmap.Width()) {
      TIFFRGBAImageEnd(&image);
      return false;
    }
  }
  bool ok = true;
  for (uint32_t row = 0; ok && row < height; row += band) {
    const uint32_t rows = std::min(band, height - row);
    image.row_offset = static_cast<int>(row);
    image.col_offset = 0;
    if (TIFFRGBAImageGet(&image, raster.get(), width, rows)) {
      StoreRgbaRows(raster.get(), 0, width, row, rows, bilevel, bitmap, alphaChannel);
      cut.anyRead = true;
    } else {
      ok = ReadBandInPieces(tif, image, raster.get(), width, row, rows, bilevel, bitmap,
                            alphaChannel, cut);
    }
  }
  TIFFRGBAImageEnd(&image);
  return ok;
}

// The layout of pages whose samples are read here rather than through
// libtiff's RGBA interface, which ignores alpha beside palettes and CMYK,
// misreads gray alpha and converts Lab poorly. Others give false.
bool SampleLayoutOf(TIFF* tif, uint16_t photometric, uint16_t bits, uint16_t samples,
                    TiffSampleLayout& layout) {
  uint16_t planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, compression = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_OJPEG) return false;
  if (bits == 32 && format == SAMPLEFORMAT_IEEEFP)
    layout.kind = TiffSampleKind::Float;
  else if (bits == 32 && format == SAMPLEFORMAT_INT)
    layout.kind = TiffSampleKind::Signed;
  else if (format != SAMPLEFORMAT_UINT || bits < 1 || (bits > 16 && bits != 32))
    return false;
  const bool wide = bits == 32;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
      layout.colour = TiffColour::Gray;
      break;
    case PHOTOMETRIC_MINISWHITE:
      layout.colour = TiffColour::GrayInverted;
      break;
    case PHOTOMETRIC_PALETTE: {
      uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (bits > 8 || wide || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red ||
          !green || !blue)
        return false;
      layout.colour = TiffColour::Palette;
      layout.palette = PaletteFromColormap(red, green, blue, size_t{1} << bits);
      break;
    }
    case PHOTOMETRIC_RGB:
      layout.colour = TiffColour::Rgb;
      break;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inks = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
      if (inks != INKSET_CMYK) return false;
      layout.colour = TiffColour::Cmyk;
      break;
    }
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      if (bits != 8 && bits != 16) return false;
      layout.colour = photometric == PHOTOMETRIC_CIELAB ? TiffColour::Lab : TiffColour::IccLab;
      break;
    default:
      return false;
  }
  // Samples beyond colour and a few extras are no real page's: each would
  // cost a pass of its own.
  const int colourSamples = ColourSamples(layout.colour);
  if (samples < colourSamples || samples > colourSamples + kMaxExtraSamples) return false;
  layout.bits = bits;
  layout.samples = samples;
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && kinds) {
    for (uint16_t i = 0; i < count && colourSamples + i < samples; ++i) {
      if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) {
        layout.alphaIndex = colourSamples + i;
        layout.associated = kinds[i] == EXTRASAMPLE_ASSOCALPHA;
        break;
      }
    }
  }
  if (wide) {
    // A range the writer states is the scale; without one the page's own
    // values are measured before it is read.
    double low = 0, high = 0;
    if (TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &low) &&
        TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &high) && std::isfinite(low) &&
        std::isfinite(high) && high > low) {
      layout.low = low;
      layout.high = high;
      layout.rangeKnown = true;
    }
  }
  return true;
}

// Spreads 32-bit samples of a page that states no range over their own:
// floats within 0..1 keep that scale, anything else its lowest to highest
// value. Rows that cannot be read are left to the reading pass.
void MeasureSampleRange(TIFF* tif, TiffSampleLayout& layout, uint32_t width, uint32_t height) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  if (!TIFFIsTiled(tif)) {
    const tmsize_t scanline = TIFFScanlineSize(tif);
    const size_t count = static_cast<size_t>(width) * layout.samples;
    if (scanline > 0 && static_cast<uint64_t>(scanline) >= count * 4) {
      std::vector<uint8_t> row(static_cast<size_t>(scanline));
      for (uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(tif, row.data(), y, 0) >= 0)
          WidenSampleRange(layout, row.data(), count, low, high);
    }
  } else {
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    const tmsize_t tileRowBytes = TIFFTileRowSize(tif);
    if (tileWidth > 0 && tileLength > 0 && tileRowBytes > 0 &&
        static_cast<uint64_t>(tileRowBytes) >=
            static_cast<uint64_t>(tileWidth) * layout.samples * 4) {
      std::vector<uint8_t> tile(static_cast<size_t>(tileRowBytes) * std::min(tileLength, height));
      for (uint32_t top = 0; top < height; top += tileLength)
        for (uint32_t left = 0; left < width; left += tileWidth) {
          const uint32_t columns = std::min(tileWidth, width - left);
          const uint32_t rows = std::min(tileLength, height - top);
          if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), tile.data(),
                                  tileRowBytes * rows) < 0)
            continue;
          for (uint32_t r = 0; r < rows; ++r)
            WidenSampleRange(layout, tile.data() + static_cast<size_t>(r) * tileRowBytes,
                             static_cast<size_t>(columns) * layout.samples, low, high);
        }
    }
  }
  if (!(low <= high)) return;  // nothing readable: the reading pass says so
  if (layout.kind == TiffSampleKind::Float && low >= 0 && high <= 1) {
    layout.low = 0;
    layout.high = 1;
  } else if (high > low) {
    layout.low = low;
    layout.high = high;
  } else {  // one value all over: mid grey rather than a guess
    layout.low = low - 1;
    layout.high = high + 1;
  }
}

// Strips a row at a time and tiles a band at a time, each converted
// straight into the bitmap: the page costs its bitmap and a band.
bool ReadSamples(TIFF* tif, const TiffSampleLayout& layout, uint32_t width, uint32_t height,
                 Bitmap& bitmap, PageCut& cut) {
  Bitmap* alphaChannel = nullptr;
  if (layout.alphaIndex >= 0) {
    alphaChannel = &bitmap.AlphaChannel();
    if (alphaChannel->Width() != bitmap.Width()) return false;
  }
  const auto alphaRow = [&](uint32_t y) {
    return alphaChannel ? alphaChannel->Row(static_cast<int>(y)) : nullptr;
  };
  if (!TIFFIsTiled(tif)) {
    const tmsize_t scanline = TIFFScanlineSize(tif);
    const size_t count = static_cast<size_t>(width) * layout.samples;
    if (scanline <= 0 ||
        static_cast<uint64_t>(scanline) * 8 < static_cast<uint64_t>(count) * layout.bits)
      return false;
    std::vector<uint8_t> row(static_cast<size_t>(scanline));
    std::vector<uint16_t> unpacked(count);
    const auto store = [&](uint32_t y, const uint8_t* samples) {
      UnpackLayoutSamples(layout, samples, count, unpacked.data());
      ConvertTiffPixels(layout, unpacked.data(), width, bitmap.Row(static_cast<int>(y)),
                        alphaRow(y));
      cut.anyRead = true;
    };
    return ReadStripRows(tif, width, height, row, bitmap, alphaChannel, cut, store);
  }
  uint32_t tileWidth = 0, tileLength = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
  const tmsize_t tileBytes = TIFFTileSize(tif), tileRowBytes = TIFFTileRowSize(tif);
  if (tileWidth == 0 || tileLength == 0 || tileBytes <= 0 || tileRowBytes <= 0 ||
      static_cast<uint64_t>(tileRowBytes) * tileLength > static_cast<uint64_t>(tileBytes))
    return false;
  // Only the rows of a tile that lie on the page are decoded: a tile may
  // be declared far longer than its image.
  std::vector<uint8_t> tile(static_cast<size_t>(tileRowBytes) * std::min(tileLength, height));
  std::vector<uint16_t> unpacked(static_cast<size_t>(tileWidth) * layout.samples);
  for (uint32_t top = 0; top < height; top += tileLength) {
    for (uint32_t left = 0; left < width; left += tileWidth) {
      const uint32_t columns = std::min(tileWidth, width - left);
      const uint32_t rows = std::min(tileLength, height - top);
      if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), tile.data(),
                              tileRowBytes * rows) < 0) {
        if (!CutShortAt(tif, left, top)) return false;
        Whiten(bitmap, alphaChannel, left, columns, top, top + rows);
        cut.endedEarly = true;
        continue;
      }
      cut.anyRead = true;
      for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t y = top + r;
        UnpackLayoutSamples(layout, tile.data() + static_cast<size_t>(r) * tileRowBytes,
                            static_cast<size_t>(columns) * layout.samples, unpacked.data());
        uint8_t* a = alphaRow(y);
        ConvertTiffPixels(layout, unpacked.data(), columns,
                          bitmap.Row(static_cast<int>(y)) + 3 * static_cast<size_t>(left),
                          a ? a + left : nullptr);
      }
    }
  }
  return true;
}

// Reads the directory libtiff stands on.
bool ReadDirectory(TIFF* tif, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) {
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
  TiffSampleLayout layout;
  PageCut cut;
  if (bilevel && !TIFFIsTiled(tif)) {
    ok = ReadBilevelStrips(tif, width, height, photometric == PHOTOMETRIC_MINISWHITE, bitmap, cut);
  } else if (!bilevel && SampleLayoutOf(tif, photometric, bits, samples, layout)) {
    if (IsWide(layout) && !layout.rangeKnown) MeasureSampleRange(tif, layout, width, height);
    ok = ReadSamples(tif, layout, width, height, bitmap, cut);
  } else {
    ok = ReadThroughRgba(tif, width, height, bilevel, bitmap, cut);
  }
  // A page the file holds none of is no page.
  if (!ok || !cut.anyRead) return false;
  params.EndedEarly = cut.endedEarly;
  params.SourceWidth = static_cast<int>(width);
  params.SourceHeight = static_cast<int>(height);
  ReadDensity(tif, params);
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

  bool ProbesHeaderOnly() const override { return true; }
  // Reads the chain of directories and the one of the frame, nothing else.
  FrameProbe Probe(ByteSource& source, int frame) const override {
    FrameProbe probe;
    TiffHandle tiff(source, kDefaultMaxPixels);
    if (!tiff) return probe;
    TIFF* tif = tiff.get();
    probe.FrameCount = static_cast<int>(std::min<tdir_t>(TIFFNumberOfDirectories(tif), kMaxPages));
    if (frame < 0 || frame >= probe.FrameCount ||
        !TIFFSetDirectory(tif, static_cast<tdir_t>(frame)))
      return probe;
    uint32_t width = 0, height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) &&
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) && width <= INT32_MAX &&
        height <= INT32_MAX) {
      probe.Width = static_cast<int>(width);
      probe.Height = static_cast<int>(height);
    }
    ImageParams density;
    density.DpiX = density.DpiY = 0;
    ReadDensity(tif, density);
    probe.DpiX = density.DpiX;
    probe.DpiY = density.DpiY;
    return probe;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, {}, detail);
  }

  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      CancelToken /*cancel*/, std::string& detail) const override {
    bitmap.RemoveAlphaChannel();
    if (params.FrameIndex < 0 || static_cast<tdir_t>(params.FrameIndex) >= kMaxPages) return false;
    TiffHandle tiff(file, maxPixels);
    const bool ok = tiff &&
                    (params.FrameIndex == 0 ||
                     TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(params.FrameIndex))) &&
                    ReadDirectory(tiff.get(), bitmap, params, maxPixels);
    if (!ok) detail = tiff.LastError();
    return ok;
  }

  std::unique_ptr<FrameSequence> OpenSequence(ByteView file,
                                              const DecodeRequest& request) const override;
};

// Pages in order from one handle: each step reads the next directory
// rather than walking the chain from the first again.
class TiffSequence final : public FrameSequence {
 public:
  TiffSequence(const TiffReader& reader, ByteView file, const DecodeRequest& request)
      : m_reader(reader), m_file(file), m_request(request), m_tiff(file, request.MaxPixels) {}

  DecodeResult Next(int index, Bitmap& bitmap) override {
    DecodeRequest request = m_request;
    request.Frame = index;
    bitmap.RemoveAlphaChannel();
    if (!m_tiff || m_request.Cancelled() || index < m_current || index >= kMaxFrames)
      return m_reader.FormatReader::Decode(m_file, request, bitmap);
    TIFF* tif = m_tiff.get();
    bool ok = true;
    while (ok && m_current < index) {
      ok = TIFFReadDirectory(tif) == 1;
      if (ok) ++m_current;
    }
    ImageParams params = ParamsFrom(request);
    try {
      ok = ok && ReadDirectory(tif, bitmap, params, m_request.MaxPixels);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    // A page past the step to it is read afresh for its reason, and from
    // then on the chain is walked again.
    if (!ok) {
      m_current = kMaxFrames;
      return m_reader.FormatReader::Decode(m_file, request, bitmap);
    }
    DecodeResult result;
    result.SourceWidth = params.SourceWidth;
    result.SourceHeight = params.SourceHeight;
    result.DpiX = params.DpiX;
    result.DpiY = params.DpiY;
    result.EndedEarly = params.EndedEarly;
    return result;
  }

 private:
  const TiffReader& m_reader;
  ByteView m_file;
  DecodeRequest m_request;
  TiffHandle m_tiff;
  int m_current = 0;
};

std::unique_ptr<FrameSequence> TiffReader::OpenSequence(ByteView file,
                                                        const DecodeRequest& request) const {
  return std::make_unique<TiffSequence>(*this, file, request);
}

}  // namespace

std::unique_ptr<FormatReader> MakeTiffReader() { return std::make_unique<TiffReader>(); }

}  // namespace pictavo

/*
 * Builds test input files for the image readers. JPEG, PNG and GIF are written by their codec
 * libraries into a byte vector, TIFF and DNG through libtiff into a file that is then read back,
 * and BMP is laid out by hand. A deterministic sample pattern, an Exif block carrying only an
 * orientation, and the mapping from stored to upright pixel positions are provided as well.
 * libjpeg and libpng errors become std::runtime_error through JpegFail and PngFail, so a broken
 * fixture fails its test instead of ending the process. Each builder takes pixel values from an
 * options callback, row by row.
 */
#include "support/loading_fixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/test_support.h"

namespace pictavo::test {

// Mixes linear ramps in x, y and channel with a checker of 3 by 5 cells that adds 40, wrapped to a
// byte; x=3, y=0, c=0 gives 21 + 40 = 61.
uint8_t PatternSample(int x, int y, int c) {
  return static_cast<uint8_t>((x * 7 + y * 13 + c * 60 + ((x / 3 + y / 5) % 2) * 40) & 0xFF);
}

namespace {

// Installed as libjpeg's error_exit, so a failure throws instead of exiting; libjpeg requires that
// this handler never return.
[[noreturn]] void JpegFail(j_common_ptr) { throw std::runtime_error("libjpeg failed"); }

// Writes in place into a buffer already sized to hold the value.
void PutLe16(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

}  // namespace

// Lays out a TIFF-structured block: two byte-order letters, 42, offset 8 of the first directory,
// then one 12-byte entry of type SHORT and count 1 holding the orientation, and a zero
// next-directory offset, 26 bytes in all. Every number follows the chosen byte order.
Bytes ExifWithOrientation(int orientation, bool bigEndian) {
  Bytes block;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Big-endian puts the most significant byte first, so 42 as two bytes is 00 2A, and
      // little-endian gives 2A 00.
      const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
      block.push_back(static_cast<uint8_t>(value >> shift));
    }
  };
  block.push_back(bigEndian ? 'M' : 'I');
  block.push_back(bigEndian ? 'M' : 'I');
  put(42, 2);
  put(8, 4);  // first directory
  put(1, 2);  // one entry
  put(274, 2);
  put(3, 2);  // SHORT
  put(1, 4);
  put(static_cast<uint32_t>(orientation), 2);
  // A SHORT value fills only two of the entry's four value bytes, so two zero bytes pad it.
  put(0, 2);
  put(0, 4);  // no next directory
  return block;
}

// Maps pixel (x, y) of a w by h stored image to where it lands once the orientation is applied,
// writing ux and uy.
void ExifUprightPosition(int orientation, int w, int h, int x, int y, int& ux, int& uy) {
  enum class Edge { Top, Bottom, Left, Right };
  struct StoredEdges {
    Edge firstRow;
    Edge firstColumn;
  };
  // For each orientation, gives the upright edge along which the stored first row and first column
  // lie. Index 0 repeats orientation 1, so values outside 1..8 are treated as upright.
  static constexpr StoredEdges kEdges[] = {
      {Edge::Top, Edge::Left},     {Edge::Top, Edge::Left},     {Edge::Top, Edge::Right},
      {Edge::Bottom, Edge::Right}, {Edge::Bottom, Edge::Left},  {Edge::Left, Edge::Top},
      {Edge::Right, Edge::Top},    {Edge::Right, Edge::Bottom}, {Edge::Left, Edge::Bottom}};
  const StoredEdges e = kEdges[orientation >= 1 && orientation <= 8 ? orientation : 0];
  // When the first row runs along a side edge the image turns a quarter, so upright width and
  // height swap.
  const bool swapped = e.firstRow == Edge::Left || e.firstRow == Edge::Right;
  const int uprightWidth = swapped ? h : w;
  const int uprightHeight = swapped ? w : h;
  // The first switch places the stored row index and the second the column index, which together
  // set both outputs. Orientation 6 (Right, Top) with w=4, h=2 sends stored (0,0) to ux = 2-1-0 =
  // 1, uy = 0.
  switch (e.firstRow) {
    case Edge::Top:
      uy = y;
      break;
    case Edge::Bottom:
      uy = uprightHeight - 1 - y;
      break;
    case Edge::Left:
      ux = y;
      break;
    case Edge::Right:
      ux = uprightWidth - 1 - y;
      break;
  }
  switch (e.firstColumn) {
    case Edge::Left:
      ux = x;
      break;
    case Edge::Right:
      ux = uprightWidth - 1 - x;
      break;
    case Edge::Top:
      uy = x;
      break;
    case Edge::Bottom:
      uy = uprightHeight - 1 - x;
      break;
  }
}

// Compresses o.width by o.height samples from o.sample into a libjpeg memory buffer and returns a
// copy of it; the component count chooses gray, CMYK or RGB input.
Bytes MakeJpeg(const JpegOptions& o) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = JpegFail;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = o.width;
  cinfo.image_height = o.height;
  cinfo.input_components = o.components;
  cinfo.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  if (o.progressive) jpeg_simple_progression(&cinfo);
  std::vector<jpeg_scan_info> scans;
  // A custom script with one DC scan of component 0, then, for each of the 63 AC coefficients, a
  // first scan with the low nine bits held back and nine refinement scans down to bit 0: 1 + 63 *
  // 10 = 631 scans. scans must outlive compression because scan_info points into it.
  if (o.hundredsOfScans) {
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
      scans.push_back({1, {0}, k, k, 0, 9});
      for (int bit = 9; bit > 0; --bit) scans.push_back({1, {0}, k, k, bit, bit - 1});
    }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  // A JFIF header is never written for four components, and the Adobe marker setting is applied
  // only in that case.
  cinfo.write_JFIF_header = o.jfif && o.components != 4;
  cinfo.density_unit = o.densityUnit;
  cinfo.X_density = o.densityX;
  cinfo.Y_density = o.densityY;
  if (o.components == 4) cinfo.write_Adobe_marker = o.adobeMarker;
  jpeg_start_compress(&cinfo, TRUE);
  // Markers must be written after jpeg_start_compress and before any scanline; the payload puts
  // the six-byte Exif identifier in front of o.exif.
  if (!o.exif.empty()) {
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), o.exif.begin(), o.exif.end());
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  std::vector<uint8_t> row(static_cast<size_t>(o.width) * o.components);
  // next_scanline advances by one per jpeg_write_scanlines call, so each row is rebuilt from
  // o.sample, interleaved by component.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < o.width; ++x) {
      for (int c = 0; c < o.components; ++c) row[x * o.components + c] = o.sample(x, y, c);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The output is copied before the compressor is destroyed, and the buffer that jpeg_mem_dest
  // allocated is then released with free.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

namespace {
// libpng write callback that appends to the Bytes given as io pointer, so the file builds in
// memory; flushing has nothing to do.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}
// libpng error callback; throwing satisfies libpng's rule that an error handler must not return.
[[noreturn]] void PngFail(png_structp, png_const_charp message) {
  throw std::runtime_error(message);
}
}  // namespace

// Writes the header, the optional PLTE, tRNS and pHYs chunks, then all rows at once from o.sample.
Bytes MakePng(const PngOptions& o) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, o.width, o.height, o.bitDepth, o.colorType,
               o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // o.palette holds flat RGB triples, and the division drops any trailing incomplete triple.
  if (!o.palette.empty()) {
    std::vector<png_color> colors(o.palette.size() / 3);
    for (size_t i = 0; i < colors.size(); ++i) {
      colors[i] = {o.palette[3 * i], o.palette[3 * i + 1], o.palette[3 * i + 2]};
    }
    png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
  }
  // Palette alpha takes precedence. Otherwise a transparentGray of 0 or more writes a keyed gray,
  // and a negative value writes no tRNS.
  if (!o.paletteAlpha.empty()) {
    png_set_tRNS(png, info, o.paletteAlpha.data(), static_cast<int>(o.paletteAlpha.size()),
                 nullptr);
  } else if (o.transparentGray >= 0) {
    png_color_16 value{};
    value.gray = static_cast<png_uint_16>(o.transparentGray);
    png_set_tRNS(png, info, nullptr, 0, &value);
  }
  if (o.pixelsPerMeter) {
    png_set_pHYs(png, info, o.pixelsPerMeter, o.pixelsPerMeter, PNG_RESOLUTION_METER);
  }
  // Channels and row bytes are read after png_write_info, from the colour type and depth set in
  // the header.
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // Rows start zeroed because depths under 8 OR several samples into shared bytes; each sample
  // must fit the depth.
  std::vector<std::vector<uint8_t>> rows(o.height, std::vector<uint8_t>(rowBytes, 0));
  for (int y = 0; y < o.height; ++y) {
    for (int x = 0; x < o.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const uint16_t v = o.sample(x, y, c);
        const int index = x * channels + c;
        // 16-bit samples go most significant byte first, as PNG stores them.
        if (o.bitDepth == 16) {
          rows[y][2 * index] = v >> 8;
          rows[y][2 * index + 1] = v & 0xFF;
        } else if (o.bitDepth == 8) {
          rows[y][index] = static_cast<uint8_t>(v);
        } else {
          // Packs from the high bit: at depth 2, sample index 5 starts at bit 10, so it lands in
          // byte 1 shifted left by 8 - 2 - 2 = 4.
          const int bit = index * o.bitDepth;
          rows[y][bit / 8] |= static_cast<uint8_t>(v << (8 - o.bitDepth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> pointers(o.height);
  for (int y = 0; y < o.height; ++y) pointers[y] = rows[y].data();
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libtiff writes to a path, so the pages go to a file in a TempDir and the finished file is read
// back as bytes; each page becomes one directory.
Bytes MakeTiff(const std::vector<TiffPage>& pages) {
  TempDir dir;
  const std::string path = dir.File("made.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("TIFFOpen failed");
  for (const TiffPage& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (p.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    // YCbCr JPEG pages are handed over as RGB rows; libtiff converts them.
    if (p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (p.extraSample >= 0) {
      uint16_t kinds[1] = {static_cast<uint16_t>(p.extraSample)};
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    if (p.orientation > 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    if (p.predictor > 0) TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor);
    if (p.dpi > 0) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.dpi);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.dpi);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (!p.colormap.empty()) {
      const size_t n = p.colormap.size() / 3;
      TIFFSetField(tif, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n,
                   p.colormap.data() + 2 * n);
    }
    // The page subfile type is set only when there are several pages.
    if (pages.size() > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    }
    // Row bytes round the bit count up: width 5 at 1 bit and 1 sample per pixel needs 1 byte.
    const size_t rowBytes =
        (static_cast<size_t>(p.width) * p.samplesPerPixel * p.bitsPerSample + 7) / 8;
    auto fillRow = [&](int y, uint8_t* row) {
      std::memset(row, 0, rowBytes);
      for (int x = 0; x < p.width; ++x) {
        for (int c = 0; c < p.samplesPerPixel; ++c) {
          const uint16_t v = p.sample(x, y, c);
          const size_t index = static_cast<size_t>(x) * p.samplesPerPixel + c;
          // 16-bit samples are copied in host byte order, the order in which libtiff takes its
          // buffers.
          if (p.bitsPerSample == 16) {
            std::memcpy(row + 2 * index, &v, 2);
          } else if (p.bitsPerSample == 8) {
            row[index] = static_cast<uint8_t>(v);
          } else {
            const size_t bit = index * p.bitsPerSample;
            row[bit / 8] |= static_cast<uint8_t>(v << (8 - p.bitsPerSample - bit % 8));
          }
        }
      }
    };
    // Tiled pages use 16 by 16 tiles, each tile row cut from a full row built by fillRow; tiles
    // that reach past the image keep zero padding there.
    if (p.tiled) {
      const int tile = 16;
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
      const tmsize_t tileBytes = TIFFTileSize(tif);
      std::vector<uint8_t> buffer(tileBytes);
      std::vector<uint8_t> row(rowBytes + 64);
      // The byte length of one tile row, since a tile holds 16 rows.
      const size_t tileRow = tileBytes / tile;
      for (int ty = 0; ty < p.height; ty += tile) {
        for (int tx = 0; tx < p.width; tx += tile) {
          std::fill(buffer.begin(), buffer.end(), 0);
          for (int y = ty; y < std::min(ty + tile, p.height); ++y) {
            fillRow(y, row.data());
            const size_t startBit = static_cast<size_t>(tx) * p.samplesPerPixel * p.bitsPerSample;
            const size_t bits = static_cast<size_t>(std::min(tile, p.width - tx)) *
                                p.samplesPerPixel * p.bitsPerSample;
            if (startBit % 8 != 0) throw std::runtime_error("unaligned tile");
            std::memcpy(buffer.data() + (y - ty) * tileRow, row.data() + startBit / 8,
                        (bits + 7) / 8);
          }
          TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0);
        }
      }
    } else {
      // A rowsPerStrip of 0 leaves the strip height to libtiff's default.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                   p.rowsPerStrip ? p.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
      std::vector<uint8_t> row(rowBytes);
      for (int y = 0; y < p.height; ++y) {
        fillRow(y, row.data());
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) throw std::runtime_error("scanline");
      }
    }
    // Ends the current page's directory so the next pass of the loop starts a new one.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return ReadFileBytes(path);
}

namespace {
// giflib output callback that appends to the Bytes held in UserData; returning length reports
// every byte as written.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}
// GIF colour tables have a power-of-two size of at least 2, so the count rounds up and spare
// entries are black: 3 colours give 4, and 1 gives 2. An empty list means no map.
ColorMapObject* MakeMap(const std::vector<uint8_t>& rgb) {
  if (rgb.empty()) return nullptr;
  int count = static_cast<int>(rgb.size() / 3);
  int size = 2;
  while (size < count) size *= 2;
  std::vector<GifColorType> colors(size, GifColorType{0, 0, 0});
  for (int i = 0; i < count; ++i) colors[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  return GifMakeMapObject(size, colors.data());
}
}  // namespace

// Writes a GIF89 stream in which each frame is preceded by a graphics control block carrying its
// disposal mode and transparent index, with zero delay.
Bytes MakeGif(int screenWidth, int screenHeight, const std::vector<uint8_t>& globalColormap,
              const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  if (!gif) throw std::runtime_error("EGifOpen");
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(globalColormap);
  // Without a global map the screen descriptor states a colour resolution of 1 bit.
  EGifPutScreenDesc(gif, screenWidth, screenHeight, global ? global->BitsPerPixel : 1, 0, global);
  for (const GifFrame& f : frames) {
    GraphicsControlBlock control{f.disposal, false, 0, f.transparent};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    ColorMapObject* local = MakeMap(f.colormap);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
    std::vector<GifPixelType> line(f.width);
    static const int kStart[] = {0, 4, 2, 1};
    static const int kStep[] = {8, 8, 4, 2};
    // Interlaced frames emit rows in the four pass orders: a 10-row frame gives 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9.
    for (int pass = 0; pass < (f.interlaced ? 4 : 1); ++pass) {
      for (int y = f.interlaced ? kStart[pass] : 0; y < f.height;
           y += f.interlaced ? kStep[pass] : 1) {
        for (int x = 0; x < f.width; ++x) line[x] = f.index(x, y);
        EGifPutLine(gif, line.data(), f.width);
      }
    }
    // The local map is freed after each frame, and the global one after the file is closed.
    if (local) GifFreeMapObject(local);
  }
  EGifCloseFile(gif, &error);
  if (global) GifFreeMapObject(global);
  return out;
}

// Lays out the file header, info header, optional masks, palette and pixel data, all
// little-endian, and returns the whole file.
Bytes MakeBmp(const BmpOptions& o) {
  const uint32_t paletteBytes = static_cast<uint32_t>(o.palette.size());
  // Only a 40-byte header has bitfield masks after it, three for compression 3 or four for
  // compression 6; longer headers hold them inside.
  const bool masksAfterHeader = o.headerSize == 40 && (o.compression == 3 || o.compression == 6);
  const uint32_t maskBytes = masksAfterHeader ? (o.compression == 6 ? 16 : 12) : 0;
  // The pixel data offset: with a 40-byte header, compression 3 and a 1024-byte palette, it is 14
  // + 40 + 12 + 1024 = 1090.
  const uint32_t offset = 14 + o.headerSize + maskBytes + paletteBytes;
  Bytes data = o.pixelData;
  // Pads each packed row to a multiple of four bytes, except under the run-length compressions 1
  // and 2. Width 5 at 24 bits gives 15 bytes padded to 16, and bytes short of a full row are
  // appended unpadded.
  if (o.padRows && o.compression != 1 && o.compression != 2) {
    const size_t rowBytes = (static_cast<size_t>(o.width) * o.bits + 7) / 8;
    const size_t stride = (static_cast<size_t>(o.width) * o.bits + 31) / 32 * 4;
    Bytes padded;
    size_t at = 0;
    // A rowBytes of 0 would never advance, so the loop is skipped in that case.
    for (; rowBytes && at + rowBytes <= data.size(); at += rowBytes) {
      padded.insert(padded.end(), data.begin() + at, data.begin() + at + rowBytes);
      padded.resize(padded.size() + stride - rowBytes, 0);
    }
    padded.insert(padded.end(), data.begin() + at, data.end());
    data = padded;
  }
  Bytes b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe32(b, 2, static_cast<uint32_t>(offset + data.size()));
  PutLe32(b, 10, offset);
  PutLe32(b, 14, o.headerSize);
  PutLe32(b, 18, static_cast<uint32_t>(o.width));
  // Top-down images store a negative height.
  PutLe32(b, 22, static_cast<uint32_t>(o.topDown ? -o.height : o.height));
  PutLe16(b, 26, 1);
  PutLe16(b, 28, static_cast<uint32_t>(o.bits));
  PutLe32(b, 30, o.compression);
  PutLe32(b, 34, static_cast<uint32_t>(data.size()));
  PutLe32(b, 38, static_cast<uint32_t>(o.pixelsPerMeter));
  PutLe32(b, 42, static_cast<uint32_t>(o.pixelsPerMeter));
  // The colour count is palette bytes divided by 4, since each entry takes four bytes.
  PutLe32(b, 46, paletteBytes / 4);
  const size_t maskAt = 54;  // after a 40-byte header, or inside a longer one
  if (o.headerSize >= 52 || masksAfterHeader) {
    // Writes four masks when the header has room for alpha (56 bytes or more) or compression 6
    // asks for it, and three otherwise.
    for (int i = 0; i < (o.headerSize >= 56 || o.compression == 6 ? 4 : 3); ++i) {
      PutLe32(b, maskAt + 4 * i, o.masks[i]);
    }
  }
  // The palette follows the header and any masks.
  std::copy(o.palette.begin(), o.palette.end(), b.begin() + 14 + o.headerSize + maskBytes);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A small linear-sensor DNG: an RGGB colour filter array of 16-bit samples,
// brightest in the red photosites, written with libtiff.
Bytes MakeDng(const std::string& path, int width, int height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A path that cannot be opened gives empty bytes instead of an exception.
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(tif, TIFFTAG_MAKE, "Pictavo");
  TIFFSetField(tif, TIFFTAG_MODEL, "Test");
  const uint16_t repeat[2] = {2, 2};
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, "\0\1\1\2");
  const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Pictavo Test");
  const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  const float neutral[3] = {1, 1, 1};
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  // Samples are judged against this white level, so 3000 sits at about 73% of 4095.
  const uint32_t white = 4095;
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<uint16_t> row(width);
  for (int y = 0; y < height; ++y) {
    // Red photosites, at even x and even y, get 3000, and every other site gets 300.
    for (int x = 0; x < width; ++x) row[x] = (y % 2 == 0 && x % 2 == 0) ? 3000 : 300;
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  // The file stays at the caller's path, and its bytes are returned.
  return ReadFileBytes(path);
}

}  // namespace pictavo::test

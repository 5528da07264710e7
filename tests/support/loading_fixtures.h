#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Small image files made with the codec libraries themselves, for the
// loader's tests, benchmarks and fuzz seeds.
namespace pictavo::test {

using Bytes = std::vector<uint8_t>;

// Samples of pixel (x, y), channel c: what the generated files hold.
using SampleFn = std::function<uint8_t(int x, int y, int c)>;
uint8_t PatternSample(int x, int y, int c);

struct JpegOptions {
  int width = 16;
  int height = 16;
  int components = 3;  // 1 gray, 3 colour (YCbCr), 4 CMYK
  int quality = 90;
  bool progressive = false;
  bool adobeMarker = false;  // written automatically for 4 components
  uint8_t densityUnit = 0;   // JFIF: 0 none, 1 per inch, 2 per cm
  uint16_t densityX = 1;
  uint16_t densityY = 1;
  bool jfif = true;
  // Gray only: one progressive scan per coefficient and bit, 631 in all.
  bool hundredsOfScans = false;
  Bytes exif;  // APP1 payload after "Exif\0\0"
  SampleFn sample = PatternSample;
};
Bytes MakeJpeg(const JpegOptions& options);
// A TIFF-structured Exif block whose first directory holds only Orientation.
Bytes ExifWithOrientation(int orientation, bool bigEndian = false);
// Where stored pixel (x, y) of a w x h image of that EXIF orientation lies
// once upright, worked out from the tag's definition: the positions of the
// stored first row and first column.
void ExifUprightPosition(int orientation, int w, int h, int x, int y, int& ux, int& uy);

struct PngOptions {
  int width = 8;
  int height = 8;
  int colorType = 2;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint8_t> palette;  // r, g, b triplets
  std::vector<uint8_t> paletteAlpha;
  int transparentGray = -1;
  uint32_t pixelsPerMeter = 0;
  // Raw samples (unpacked, one value per sample, 16-bit values allowed).
  std::function<uint16_t(int x, int y, int c)> sample;
};
Bytes MakePng(const PngOptions& options);

struct TiffPage {
  int width = 8;
  int height = 8;
  int bitsPerSample = 8;
  int samplesPerPixel = 3;
  int photometric = 2;   // PHOTOMETRIC_*
  int compression = 1;   // COMPRESSION_*
  int extraSample = -1;  // EXTRASAMPLE_* for the last sample, -1 none
  bool tiled = false;
  int rowsPerStrip = 0;  // 0: libtiff's default
  float dpi = 0;         // inch
  int orientation = 0;   // ORIENTATION_*, 0 none
  int predictor = 0;     // PREDICTOR_*, 0 none
  // Raw samples, unpacked (1-bit values are 0 or 1).
  std::function<uint16_t(int x, int y, int c)> sample;
  std::vector<uint16_t> colormap;  // 3 * 2^bits entries for palette pages
};
// Written through a temporary file, as libtiff writes best there.
Bytes MakeTiff(const std::vector<TiffPage>& pages);

struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 4;
  int height = 4;
  std::vector<uint8_t> colormap;  // r, g, b triplets; empty: global map
  int transparent = -1;
  int disposal = 0;
  bool interlaced = false;
  std::function<uint8_t(int x, int y)> index;
};
Bytes MakeGif(int screenWidth, int screenHeight, const std::vector<uint8_t>& globalColormap,
              const std::vector<GifFrame>& frames);

// A bottom-up BMP with a 40-byte header (or the size given) and the rows
// as stored in the file, padded by this function.
struct BmpOptions {
  int width = 4;
  int height = 4;
  int bits = 24;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  bool topDown = false;
  std::vector<uint8_t> palette;  // b, g, r, 0 quads
  uint32_t masks[4] = {0, 0, 0, 0};
  int32_t pixelsPerMeter = 0;
  Bytes pixelData;  // for compressed data, the whole stream
  bool padRows = true;
};
Bytes MakeBmp(const BmpOptions& options);

// A small linear-sensor DNG of an RGGB colour filter array, brightest in
// the red photosites; written to path and returned.
Bytes MakeDng(const std::string& path, int width, int height);

}  // namespace pictavo::test

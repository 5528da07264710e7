// Original-data mode: JPEG, fax and PNG data go into the PDF as they stand,
// everything else losslessly, every pixel kept and the entry's turn made by
// the drawing. Checked with pdfimages and by rendering with two readers.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "convert/conversion_job.h"
#include "convert/entry_reader.h"
#include "convert/page_setup.h"
#include "imagelist/image_list.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::ShellQuote;
using test::TempDir;

// Cop value these tests set for original-data mode.
constexpr int kOriginalData = 7;

using Pattern = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

// Appends a PNG chunk: the data's length as 4 big-endian bytes, the 4-byte type, the data, then a
// CRC-32 over type and data only, which is why start is taken after the length.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  auto put32 = [&png](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<uint8_t>(value >> shift));
  };
  put32(static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// An 8-bit PNG, RGB or RGBA, rows filtered with None, in one or two IDATs.
void WritePatternPng(const std::string& path, int width, int height, bool alpha,
                     const Pattern& pattern) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    // Each row starts with filter byte 0 (None), so raw holds (1 + width * channels) * height
    // bytes.
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pattern(x, y);
      raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
      if (alpha) raw.push_back(uint8_t(p >> 24));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  // compress2 writes a level-9 zlib stream and sets size to the bytes actually used, which the
  // resize keeps.
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  // The fixed signature comes first, then IHDR's width and height as big-endian 32-bit values.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  for (uint32_t value : {uint32_t(width), uint32_t(height)})
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<uint8_t>(value >> shift));
  // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then zero compression, filter and interlace
  // methods.
  header.insert(header.end(), {8, uint8_t(alpha ? 6 : 2), 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  // The zlib stream is split at its middle byte over two IDAT chunks, so a reader must join them
  // to decode.
  const size_t half = packed.size() / 2;
  AppendChunk(png, "IDAT", {packed.begin(), packed.begin() + static_cast<ptrdiff_t>(half)});
  AppendChunk(png, "IDAT", {packed.begin() + static_cast<ptrdiff_t>(half), packed.end()});
  AppendChunk(png, "IEND", {});
  test::WriteFileBytes(path, png);
}

// One bilevel page in one strip; black where pattern's green is below 128.
void WriteFaxTiff(const std::string& path, int width, int height, int compression,
                  uint32_t t4Options, const Pattern& pattern) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // ASSERT_NE returns from this void helper on failure, so no file is written.
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // With min-is-white photometry a set bit is black, matching the bits set below.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // All rows go into one strip, so RawStrip can read the whole compressed page as strip 0.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, t4Options);
  // Rows are packed 8 pixels a byte, rounded up: 70 pixels need 9 bytes.
  std::vector<uint8_t> row((width + 7) / 8);
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x)
      if (((pattern(x, y) >> 8) & 0xFF) < 128) row[x / 8] |= 0x80 >> (x % 8);  // 1 = black
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
}

// A CMYK JPEG as print software writes it: libjpeg adds Adobe's marker and
// the inks are stored inverted (255 = no ink).
void WriteAdobeCmykJpeg(const std::string& path, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Heavy cyan on the left half and heavy magenta on the top half give four differently
      // coloured quadrants.
      const int cyan = x < width / 2 ? 220 : 20, magenta = y < height / 2 ? 200 : 30;
      // Each ink is stored as 255 minus its amount; the last two components at 255 carry no ink.
      const uint8_t inks[4] = {uint8_t(255 - cyan), uint8_t(255 - magenta), 255, 255};
      std::copy(inks, inks + 4, row.begin() + 4 * x);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Reads a binary P6 PPM: four whitespace-separated header tokens (magic, width, height, maximum
// value), one whitespace byte, then RGB samples; any other magic gives an empty 0 x 0 raster.
Raster ReadPpm(const std::string& path) {
  const std::vector<uint8_t> ppm = test::ReadFileBytes(path);
  Raster raster;
  size_t at = 0;
  auto token = [&] {
    while (at < ppm.size() && std::isspace(ppm[at])) ++at;
    std::string t;
    while (at < ppm.size() && !std::isspace(ppm[at])) t += static_cast<char>(ppm[at++]);
    return t;
  };
  if (token() != "P6") return raster;
  raster.width = std::stoi(token());
  raster.height = std::stoi(token());
  token();
  // Skips exactly one byte, since skipping all whitespace could eat samples whose value looks like
  // whitespace.
  ++at;
  raster.rgb.assign(ppm.begin() + static_cast<ptrdiff_t>(at), ppm.end());
  return raster;
}

// Page 1 at four device pixels a point, each point's centre kept: no
// reader's rounding at the image's edges matters.
constexpr int kScale = 4;
// Renders page 1 at 288 dpi, 72 * kScale, and keeps one sample per point.
Raster Render(const std::string& tool, const std::string& pdf) {
  const std::string out = pdf + "." + tool;
  // pdftoppm with -singlefile appends .ppm to its output root, while mutool is given the full
  // name, so both write out + .ppm.
  const std::string command =
      tool == "pdftoppm"
          ? "pdftoppm -r 288 -singlefile -f 1 -l 1 " + ShellQuote(pdf) + " " + ShellQuote(out)
          : "mutool draw -q -r 288 -c rgb -o " + ShellQuote(out + ".ppm") + " " + ShellQuote(pdf) +
                " 1";
  const test::CommandResult run = test::RunCommand(command);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const Raster fine = ReadPpm(out + ".ppm");
  // Integer division drops any partial block at the right or bottom edge.
  Raster raster{fine.width / kScale, fine.height / kScale, {}};
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x) {
      // Takes the fine pixel at the centre of each 4 x 4 block: point (1, 0) reads fine pixel (6,
      // 2).
      const size_t at = 3 * (static_cast<size_t>(y * kScale + kScale / 2) * fine.width +
                             static_cast<size_t>(x * kScale + kScale / 2));
      raster.rgb.insert(raster.rgb.end(), fine.rgb.begin() + at, fine.rgb.begin() + at + 3);
    }
  return raster;
}

// The entry as the loader decodes it, turned and drawn onto white.
Raster SourceDecode(const ImageListItem& entry) {
  Bitmap bitmap;
  EntryReadNotes notes;
  EXPECT_FALSE(MakeLoaderEntryReader()->Read(entry, {}, bitmap, notes));
  if (entry.Angle() != 0) bitmap.Rotate(entry.Angle(), 0xFFFFFF);
  if (bitmap.HasAlpha()) bitmap.FlattenAlpha(true, 0xFFFFFF);
  EXPECT_TRUE(bitmap.SetPixelFormat(PixelFormat::pf24RGB));
  Raster raster{bitmap.Width(), bitmap.Height(), {}};
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* bgr = bitmap.Row(y) + 3 * x;
      // Bitmap rows hold BGR order; the bytes are swapped into RGB to match the PPM rasters.
      raster.rgb.insert(raster.rgb.end(), {bgr[2], bgr[1], bgr[0]});
    }
  return raster;
}

// Compares only as many bytes as both rasters hold, so callers check sizes first.
int LargestDifference(const Raster& a, const Raster& b) {
  int largest = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
    largest = std::max(largest, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return largest;
}

// The "enc" column of pdfimages -list, one word a row: "jpeg", "image
// smask" and so on.
std::vector<std::string> ImageKinds(const std::string& pdf) {
  // pdfimages -list prints two header lines before one row per image; the loop below skips them.
  const test::CommandResult list = test::RunCommand("pdfimages -list " + ShellQuote(pdf));
  std::istringstream lines(list.output);
  std::string line;
  std::vector<std::string> kinds;
  for (int skip = 0; skip < 2 && std::getline(lines, line);) ++skip;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string page, number, type, width, height, color, comp, bpc, enc;
    // Rows with fewer than nine columns are dropped; the kind joins the type and enc columns, e.g.
    // image jpeg or smask image.
    if (words >> page >> number >> type >> width >> height >> color >> comp >> bpc >> enc)
      kinds.push_back(type + " " + enc);
  }
  return kinds;
}

// Red rises 9 per column, blue 7 per row and alpha 5 per step of x + 2y, all wrapping at 256;
// green alternates 40 and 220 in blocks 5 wide and 3 tall, which the fax writer turns into a
// black-and-white check.
const Pattern kPattern = [](int x, int y) -> uint32_t {
  const uint32_t r = (x * 9) & 0xFF, g = ((x / 5 + y / 3) % 2) ? 40 : 220, b = (y * 7) & 0xFF;
  return (((x + 2 * y) * 5) & 0xFF) << 24 | r << 16 | g << 8 | b;
};

TEST(OriginalData, EachKindIsEmbeddedAsItStandsAndRendersAsTheSource) {
  // pdfimages and pdftoppm are required; mutool is optional.
  for (const char* tool : {"pdfimages", "pdftoppm"})
    if (!test::ToolAvailable(tool)) GTEST_SKIP() << tool << " missing";
  TempDir dir;
  test::WriteJpeg(dir.File("photo.jpg"), 64, 40);
  WriteAdobeCmykJpeg(dir.File("cmyk.jpg"), 48, 32);
  WriteFaxTiff(dir.File("g4.tif"), 70, 45, COMPRESSION_CCITTFAX4, 0, kPattern);
  WriteFaxTiff(dir.File("g3.tif"), 70, 45, COMPRESSION_CCITTFAX3, 0, kPattern);
  WriteFaxTiff(dir.File("g3-2d.tif"), 70, 45, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING,
               kPattern);
  WritePatternPng(dir.File("rgb.png"), 50, 30, false, kPattern);
  WritePatternPng(dir.File("rgba.png"), 50, 30, true, kPattern);
  // Formats that cannot be carried over are stored losslessly, transparency
  // as a soft mask.
  WriteFaxTiff(dir.File("g3-aligned-2d.tif"), 70, 45, COMPRESSION_CCITTFAX3,
               GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, kPattern);
  test::WritePng(dir.File("keyed.png"), 40, 20, test::PngKind::BilevelKeyed, 0);

  struct Case {
    const char* file;
    std::vector<std::string> kinds;
    int tolerance;  // JPEG decoders may differ by a little
  } cases[] = {
      {"photo.jpg", {"image jpeg"}, 16},
      // Readers turn CMYK into RGB each in their own way (up to 91 apart
      // here); inverted inks are off by 255.
      {"cmyk.jpg", {"image jpeg"}, 128},
      {"g4.tif", {"image ccitt"}, 0},
      {"g3.tif", {"image ccitt"}, 0},
      {"g3-2d.tif", {"image ccitt"}, 0},
      {"rgb.png", {"image image"}, 0},
      {"rgba.png", {"image image", "smask image"}, 1},
      {"g3-aligned-2d.tif", {"image image"}, 0},
      {"keyed.png", {"image image", "smask image"}, 0},
  };
  for (const Case& c : cases) {
    for (int angle : {0, 90, 180, 270}) {
      SCOPED_TRACE(std::string(c.file) + " turned " + std::to_string(angle));
      // Every case starts from a fresh entry, and the turn is added to the frame's own angle.
      ImageListItem entry = MakeImageListItem(dir.File(c.file), 0, 1);
      entry.FrameAngle += angle;
      ConversionSettings settings;
      settings.Size = PageSizeEntryCount() - 2;  // own size
      settings.Margin = 0;
      settings.Cop = kOriginalData;
      // ApplyPageSizeRule fills the page size from Size before the job runs; with own size and no
      // margin the page is one point per source pixel, which the size asserts below rely on.
      ApplyPageSizeRule(settings);
      const std::string pdf = dir.File("out.pdf");
      ConversionJob job({entry}, settings, pdf);
      const ConversionResult result = job.Run();
      ASSERT_TRUE(result.Ok()) << result.Detail;
      // Kinds must match in order: an image followed by its soft mask for the transparent PNGs.
      EXPECT_EQ(ImageKinds(pdf), c.kinds);
      // For the plain JPEG the whole source file must appear byte for byte in the PDF.
      if (std::string(c.file) == "photo.jpg") {
        const std::vector<uint8_t> jpeg = test::ReadFileBytes(dir.File(c.file));
        const std::string text = test::ReadFileText(pdf);
        EXPECT_NE(text.find(std::string(jpeg.begin(), jpeg.end())), std::string::npos)
            << "the JPEG's bytes are not in the file";
      }
      // A turn made by the drawing must give the same pixels as turning the decoded bitmap.
      const Raster expected = SourceDecode(entry);
      for (const char* tool : {"pdftoppm", "mutool"}) {
        // A missing optional renderer is skipped instead of failing the case.
        if (!test::ToolAvailable(tool)) continue;
        const Raster page = Render(tool, pdf);
        ASSERT_EQ(page.width, expected.width) << tool;
        ASSERT_EQ(page.height, expected.height) << tool;
        EXPECT_LE(LargestDifference(page, expected), c.tolerance) << tool;
      }
    }
  }
}

}  // namespace
}  // namespace pictavo

namespace pictavo {
namespace {

// Returns the still-compressed bytes of strip 0, or an empty string if the file cannot be opened.
std::string RawStrip(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return {};
  std::string strip(static_cast<size_t>(TIFFRawStripSize(tif, 0)), '\0');
  TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  TIFFClose(tif);
  return strip;
}

// Group 4 pages are copied when the result shows the same pixels: no turn
// and no reduction. The copy renders as the decoded page stored losslessly.
TEST(OriginalData, Group4PagesThatKeepEveryPixelAreCopied) {
  if (!test::ToolAvailable("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  TempDir dir;
  // The small page fits as it is; the large one is drawn smaller, so JPEGQuality decides whether
  // its pixels are kept or reduced.
  WriteFaxTiff(dir.File("small.tif"), 300, 200, COMPRESSION_CCITTFAX4, 0, kPattern);
  WriteFaxTiff(dir.File("large.tif"), 2400, 1600, COMPRESSION_CCITTFAX4, 0, kPattern);
  struct Case {
    const char* file;
    int angle;
    int quality;
    bool copied;
  } cases[] = {
      {"small.tif", 0, 20, true},     // fits as it is
      {"small.tif", 90, 20, false},   // turned
      {"large.tif", 0, 100, true},    // drawn smaller, every pixel kept
      {"large.tif", 0, 20, false},    // reduced
      {"large.tif", 180, 100, false}  // turned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " turned " + std::to_string(c.angle) + " keeping " +
                 std::to_string(c.quality));
    ImageListItem entry = MakeImageListItem(dir.File(c.file), 0, 1);
    entry.FrameAngle += c.angle;
    ConversionSettings settings;
    settings.Margin = 0;
    settings.JPEGQuality = c.quality;
    ApplyPageSizeRule(settings);
    // settings is captured by reference, so Cop keeps its last value; the two runs differ only in
    // Cop.
    auto convert = [&](int compression, const std::string& pdf) {
      settings.Cop = compression;
      ConversionJob job({entry}, settings, pdf);
      const ConversionResult result = job.Run();
      EXPECT_TRUE(result.Ok()) << result.Detail;
    };
    const std::string fax = dir.File("g4.pdf"), flate = dir.File("zip.pdf");
    convert(2, fax);
    convert(6, flate);
    const std::string text = test::ReadFileText(fax);
    // The raw Group 4 strip appears verbatim exactly when the page was copied.
    EXPECT_EQ(text.find(RawStrip(dir.File(c.file))) != std::string::npos, c.copied);
    const test::RenderedPage a = test::RenderPage(fax, 1), b = test::RenderPage(flate, 1);
    ASSERT_GT(a.Width, 0);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    // Copied or not, both PDFs must render page 1 with identical pixels.
    EXPECT_TRUE(a.Rgb == b.Rgb) << "the pages look different";
  }
}

}  // namespace
}  // namespace pictavo

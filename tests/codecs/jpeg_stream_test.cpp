/*
 * Tests WriteJpegStream by writing bitmaps into a MemorySink and inspecting the result in two
 * ways. HeaderSegments walks the marker segments up to the scan header for byte-level checks.
 * DecodeInto decodes the whole stream with libjpeg, so size, component count and pixel values can
 * be compared. Bitmaps are built with FillSmooth or FillSolid, and Psnr measures how far the
 * decoded pixels drift from the source. Write is the common path into the encoder; it checks the
 * abort flag unless the caller asks for it back.
 */
#include "codecs/jpeg_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/error.h"
#include "codecs/sinks.h"

namespace pictavo {
namespace {

// ---- building bitmaps ----

void SetPixel(Bitmap& bitmap, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  // pf24RGB keeps each pixel as blue, green, red, so red goes in the third byte.
  uint8_t* p = bitmap.Row(y) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// Smooth, photo-like content: gradients and low-frequency waves.
void FillSmooth(Bitmap& bitmap, int width, int height) {
  ASSERT_TRUE(bitmap.Allocate(width, height, PixelFormat::pf24RGB));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      // Each channel value is clamped to 0..1 before scaling, so waves that overshoot saturate at
      // 0 or 255 instead of wrapping.
      const auto channel = [](double value) {
        return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
      };
      SetPixel(bitmap, x, y, channel(0.5 + 0.35 * std::sin(6.0 * u + 2.0 * v)),
               channel(0.3 + 0.5 * v + 0.1 * std::cos(9.0 * u)),
               channel(0.8 - 0.6 * u * v + 0.1 * std::sin(11.0 * v)));
    }
}

void FillSolid(Bitmap& bitmap, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  ASSERT_TRUE(bitmap.Allocate(width, height, PixelFormat::pf24RGB));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(bitmap, x, y, r, g, b);
}

std::vector<uint8_t> Write(Bitmap& bitmap, const ImageParams& params = ImageParams(),
                           bool* abort = nullptr) {
  MemorySink sink;
  ProgressRecord progress;
  WriteJpegStream(sink, bitmap, params, progress);
  // When abort is given, the flag is handed back for the caller to check; otherwise a set flag
  // fails the test.
  if (abort)
    *abort = progress.Abort;
  else
    EXPECT_FALSE(progress.Abort);
  return sink.Bytes();
}

// ---- reading the result ----

struct Segment {
  uint8_t marker;
  std::vector<uint8_t> data;  // without the length field
};

// The marker segments from SOI up to and including SOS.
std::vector<Segment> HeaderSegments(const std::vector<uint8_t>& jpeg) {
  std::vector<Segment> segments;
  // Starts at offset 2 to step over SOI, which has no length field.
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const uint8_t marker = jpeg[i + 1];
    // The big-endian length counts its own two bytes, so FF E0 00 10 holds 14 data bytes, taken
    // from i + 4 up to i + 2 + length.
    const size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    // A length below 2, or one running past the end, stops the walk instead of reading outside the
    // buffer.
    if (length < 2 || i + 2 + length > jpeg.size()) break;
    segments.push_back({marker, {jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length}});
    // Entropy-coded data with no length framing follows SOS, so the walk ends there but keeps the
    // SOS header itself.
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return segments;
}

int Count(const std::vector<Segment>& segments, uint8_t marker) {
  int count = 0;
  for (const Segment& s : segments) count += s.marker == marker;
  return count;
}

// Returns the first segment with that marker, or null if there is none.
const Segment* Find(const std::vector<Segment>& segments, uint8_t marker) {
  for (const Segment& s : segments)
    if (s.marker == marker) return &s;
  return nullptr;
}

struct Decoded {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<uint8_t> pixels;  // red first (or gray)
};

struct DecodeError {
  // manager must stay the first member: libjpeg is given a pointer to it, and DecodeFailed casts
  // that same pointer back to the whole struct to reach jump.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back into DecodeInto.
void DecodeFailed(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1);
}

// Decoding CMYK/YCCK gives four raw channels; everything else RGB or gray.
void DecodeInto(const std::vector<uint8_t>& jpeg, Decoded& result) {
  jpeg_decompress_struct cinfo{};
  DecodeError error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = DecodeFailed;
  // setjmp returns 0 when first armed; a later longjmp from DecodeFailed lands here with 1, and
  // the partly set up decompressor is destroyed before failure is reported.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    result.ok = false;
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  result.width = static_cast<int>(cinfo.output_width);
  result.height = static_cast<int>(cinfo.output_height);
  result.components = cinfo.output_components;
  // Output is tightly packed at width times components bytes per row, and each scanline is read
  // straight into its place.
  result.pixels.resize(static_cast<size_t>(result.width) * result.height * result.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = result.pixels.data() +
                   static_cast<size_t>(cinfo.output_scanline) * result.width * result.components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  result.ok = true;
}

Decoded Decode(const std::vector<uint8_t>& jpeg) {
  Decoded result;
  DecodeInto(jpeg, result);
  return result;
}

double Psnr(const Bitmap& source, const Decoded& decoded) {
  double sum = 0;
  for (int y = 0; y < source.Height(); ++y)
    for (int x = 0; x < source.Width(); ++x)
      for (int c = 0; c < 3; ++c) {
        // Bitmap bytes are blue, green, red, so index 2 - c maps channel 0 to red, matching the
        // decoded order.
        const int original = source.Row(y)[3 * x + 2 - c];  // red first
        const int got = decoded.pixels[(static_cast<size_t>(y) * decoded.width + x) * 3 + c];
        sum += (original - got) * (original - got);
      }
  // The mean is taken over every sample of all three channels; a zero error returns 99 instead of
  // dividing by zero.
  const double mse = sum / (3.0 * source.Width() * source.Height());
  // An MSE of 6.5 gives 10 × log10(65025 / 6.5) ≈ 40 dB, the floor most tests here use.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// ---- tests ----

TEST(WriteJpegStream, DefaultHeader) {
  Bitmap white;
  FillSolid(white, 1, 1, 255, 255, 255);
  const std::vector<uint8_t> jpeg = Write(white);
  ASSERT_GE(jpeg.size(), 4u);
  // The stream must open with SOI followed directly by APP0, and must close with EOI.
  EXPECT_EQ(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 4),
            (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0}));
  EXPECT_EQ(std::vector<uint8_t>(jpeg.end() - 2, jpeg.end()), (std::vector<uint8_t>{0xFF, 0xD9}));

  const std::vector<Segment> segments = HeaderSegments(jpeg);
  ASSERT_FALSE(segments.empty());
  // "JFIF\0", version 1.01, units 1, 300 x 300, no thumbnail.
  EXPECT_EQ(segments[0].data,
            (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0}));
  const Segment* frame = Find(segments, 0xC0);
  ASSERT_NE(frame, nullptr);
  // precision, height, width, 3 components: id, sampling, table.
  EXPECT_EQ(frame->data,
            (std::vector<uint8_t>{8, 0, 1, 0, 1, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
  // Every segment before the scan must be one of these five kinds, so any extra marker, such as
  // APP14 or a restart interval, breaks the equality.
  EXPECT_EQ(Count(segments, 0xDB) + Count(segments, 0xC4) + Count(segments, 0xDA) +
                Count(segments, 0xE0) + Count(segments, 0xC0),
            static_cast<int>(segments.size()))
      << "only JFIF, tables, frame and scan";
  // A single SOS together with the SOF0 frame means the default stream is baseline with one
  // interleaved scan.
  EXPECT_EQ(Count(segments, 0xDA), 1);
}

TEST(WriteJpegStream, DefaultQualityTables) {
  Bitmap white;
  FillSolid(white, 8, 8, 255, 255, 255);
  const std::vector<Segment> segments = HeaderSegments(Write(white));
  std::vector<uint8_t> tables;
  for (const Segment& s : segments)
    if (s.marker == 0xDB) tables.insert(tables.end(), s.data.begin(), s.data.end());
  // Annex K luminance table scaled to quality 80 (factor 40 %), zigzag order:
  // its first entries 16, 11, 12 become 6, 4, 5.
  ASSERT_GE(tables.size(), 4u);
  EXPECT_EQ(tables[0], 0);  // 8-bit table 0
  // In integer arithmetic, (16 × 40 + 50) / 100 = 6, (11 × 40 + 50) / 100 = 4 and (12 × 40 + 50) /
  // 100 = 5.
  EXPECT_EQ(tables[1], 6);
  EXPECT_EQ(tables[2], 4);
  EXPECT_EQ(tables[3], 5);
}

TEST(WriteJpegStream, SettingsShapeTheStream) {
  // Each case pairs encoder settings with the stream they should give: component count, the first
  // component's sampling byte, whether APP0 and APP14 appear, the frame marker and the density
  // written. Per the cases, colour space codes 0 to 4 are RGB, gray, YCbCr, CMYK and YCCK.
  // Sampling codes 1, 0 and 2 give 0x22, 0x21 and 0x11 under YCbCr, and a dpi of 0 is written as
  // 300.
  struct Case {
    const char* name;
    uint8_t colorSpace;
    uint8_t sampling;
    bool progressive;
    int dpi;
    int components;
    uint8_t lumaSampling;
    bool jfif;
    bool adobe;
    uint8_t frameMarker;
    int expectedDpi;
  } cases[] = {
      {"YCbCr 2x2", 2, 1, false, 300, 3, 0x22, true, false, 0xC0, 300},
      {"YCbCr 2x1", 2, 0, false, 300, 3, 0x21, true, false, 0xC0, 300},
      {"YCbCr 1x1", 2, 2, false, 72, 3, 0x11, true, false, 0xC0, 72},
      {"RGB", 0, 1, false, 300, 3, 0x11, false, true, 0xC0, 300},
      {"gray", 1, 1, false, 0, 1, 0x11, true, false, 0xC0, 300},
      {"CMYK", 3, 1, false, 300, 4, 0x11, true, true, 0xC0, 300},
      {"YCCK", 4, 1, false, 300, 4, 0x22, false, true, 0xC0, 300},
      {"progressive", 2, 1, true, 96, 3, 0x22, true, false, 0xC2, 96},
  };
  Bitmap image;
  FillSmooth(image, 40, 24);
  for (const Case& c : cases) {
    ImageParams params;
    params.JpegColorSpace = c.colorSpace;
    params.JpegSampling = c.sampling;
    params.JpegProgressive = c.progressive;
    params.DpiX = params.DpiY = c.dpi;
    const std::vector<uint8_t> jpeg = Write(image, params);
    const std::vector<Segment> segments = HeaderSegments(jpeg);
    const Segment* frame = Find(segments, c.frameMarker);
    ASSERT_NE(frame, nullptr) << c.name;
    // Frame data is precision (1 byte), height (2) and width (2), then the component count at
    // index 5 and, after the first component's id at 6, its sampling byte at 7.
    EXPECT_EQ(frame->data[5], c.components) << c.name;
    EXPECT_EQ(frame->data[7], c.lumaSampling) << c.name;
    const Segment* jfif = Find(segments, 0xE0);
    EXPECT_EQ(jfif != nullptr, c.jfif) << c.name;
    if (jfif && c.jfif) {
      // JFIF density sits at data bytes 8–9 for X and 10–11 for Y, after the identifier, version
      // and units.
      EXPECT_EQ((jfif->data[8] << 8) | jfif->data[9], c.expectedDpi) << c.name;
      EXPECT_EQ((jfif->data[10] << 8) | jfif->data[11], c.expectedDpi) << c.name;
    }
    EXPECT_EQ(Count(segments, 0xEE), c.adobe ? 1 : 0) << c.name;
    // Decoding the stream back checks that every header choice still yields a stream libjpeg
    // accepts, at the source size.
    const Decoded decoded = Decode(jpeg);
    ASSERT_TRUE(decoded.ok) << c.name;
    EXPECT_EQ(decoded.width, 40) << c.name;
    EXPECT_EQ(decoded.height, 24) << c.name;
    EXPECT_EQ(decoded.components, c.components) << c.name;
  }
}

TEST(WriteJpegStream, SmoothImageKeepsItsQuality) {
  Bitmap image;
  // Neither 1031 nor 687 is a multiple of 16, so partial blocks at the right and bottom edges also
  // count toward the PSNR.
  FillSmooth(image, 1031, 687);
  const Decoded decoded = Decode(Write(image));
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.width, 1031);
  ASSERT_EQ(decoded.height, 687);
  EXPECT_GE(Psnr(image, decoded), 40.0);
}

TEST(WriteJpegStream, EncoderVariantsDecodeFaithfully) {
  // dct codes 0, 1 and 2 select the accurate integer, fast integer and floating-point transforms,
  // as the case names show. The fast transform and smoothing, which blurs the input before
  // encoding, are held to lower PSNR floors.
  struct Case {
    const char* name;
    uint8_t dct;
    bool optimize;
    int smoothing;
    uint8_t colorSpace;
    double minPsnr;
  } cases[] = {
      {"accurate", 0, false, 0, 2, 40},  {"fast", 1, false, 0, 2, 38},
      {"float", 2, false, 0, 2, 40},     {"optimised", 0, true, 0, 2, 40},
      {"smoothed", 0, false, 30, 2, 30}, {"RGB", 0, false, 0, 0, 40},
  };
  Bitmap image;
  FillSmooth(image, 200, 120);
  for (const Case& c : cases) {
    ImageParams params;
    params.JpegDctMethod = c.dct;
    params.JpegOptimize = c.optimize;
    params.JpegSmoothing = c.smoothing;
    params.JpegColorSpace = c.colorSpace;
    const Decoded decoded = Decode(Write(image, params));
    ASSERT_TRUE(decoded.ok) << c.name;
    EXPECT_GE(Psnr(image, decoded), c.minPsnr) << c.name;
  }
}

TEST(WriteJpegStream, ColoursKeepTheirChannels) {
  struct Case {
    const char* name;
    uint8_t colorSpace;
    uint8_t r, g, b;
  } cases[] = {
      {"red YCbCr", 2, 255, 0, 0}, {"blue YCbCr", 2, 0, 0, 255},  {"red RGB", 0, 255, 0, 0},
      {"blue RGB", 0, 0, 0, 255},  {"green YCbCr", 2, 0, 255, 0},
  };
  // Pure red and pure blue are the colours a swapped channel order would exchange, so each is
  // checked under both YCbCr and RGB coding, within 8 levels.
  for (const Case& c : cases) {
    Bitmap pixel;
    FillSolid(pixel, 1, 1, c.r, c.g, c.b);
    ImageParams params;
    params.JpegColorSpace = c.colorSpace;
    const Decoded decoded = Decode(Write(pixel, params));
    ASSERT_TRUE(decoded.ok) << c.name;
    ASSERT_EQ(decoded.components, 3) << c.name;
    EXPECT_NEAR(decoded.pixels[0], c.r, 8) << c.name;
    EXPECT_NEAR(decoded.pixels[1], c.g, 8) << c.name;
    EXPECT_NEAR(decoded.pixels[2], c.b, 8) << c.name;
  }
}

TEST(WriteJpegStream, OddSizeAndGray) {
  Bitmap image;
  // 17 × 9 leaves partial blocks in both directions.
  FillSmooth(image, 17, 9);
  const Decoded colour = Decode(Write(image));
  ASSERT_TRUE(colour.ok);
  EXPECT_EQ(colour.width, 17);
  EXPECT_EQ(colour.height, 9);

  Bitmap red;
  FillSolid(red, 16, 16, 255, 0, 0);
  ImageParams gray;
  gray.JpegColorSpace = 1;
  const Decoded decoded = Decode(Write(red, gray));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.components, 1);
  EXPECT_NEAR(decoded.pixels[0], 76, 3);  // 0.299 x 255
}

TEST(WriteJpegStream, OtherFormatsAreWrittenFromACopy) {
  Bitmap bilevel;
  // pf1g packs eight pixels per byte, so two bytes cover each 16-pixel row.
  ASSERT_TRUE(bilevel.Allocate(16, 8, PixelFormat::pf1g));
  for (int y = 0; y < 8; ++y) {
    bilevel.Row(y)[0] = 0x00;  // left half black
    bilevel.Row(y)[1] = 0xFF;  // right half white
  }
  const Decoded decoded = Decode(Write(bilevel));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.components, 3);
  // Pixels 1 and 14 of row 4 lie well inside each half, so blur around the edge at x = 8 does not
  // matter; index (4 × 16 + 1) × 3 is that pixel's red sample.
  EXPECT_LT(decoded.pixels[(4 * 16 + 1) * 3], 40);
  EXPECT_GT(decoded.pixels[(4 * 16 + 14) * 3], 215);
  // The conversion works on a copy, so the bitmap keeps its format and its bytes.
  EXPECT_EQ(bilevel.GetPixelFormat(), PixelFormat::pf1g);
  EXPECT_EQ(bilevel.Row(3)[0], 0x00);
}

TEST(WriteJpegStream, AlphaIsFlattenedOntoWhiteWithoutTouchingTheBitmap) {
  Bitmap image;
  FillSolid(image, 16, 16, 0, 0, 0);
  Bitmap& alpha = image.AlphaChannel();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) alpha.Row(y)[x] = x < 8 ? 0 : 255;

  const Decoded decoded = Decode(Write(image));
  ASSERT_TRUE(decoded.ok);
  EXPECT_GT(decoded.pixels[(8 * 16 + 2) * 3], 230);  // transparent: white
  EXPECT_LT(decoded.pixels[(8 * 16 + 13) * 3], 25);  // opaque: black

  ASSERT_TRUE(image.HasAlpha());
  // Byte 6 of row 5 is the blue byte of pixel 2, the same pixel whose alpha is checked here, so
  // flattening must not have been written back into the bitmap.
  EXPECT_EQ(image.AlphaChannelIfAny()->Row(5)[2], 0);
  EXPECT_EQ(image.Row(5)[6], 0);  // the transparent pixel's colour is kept
}

TEST(WriteJpegStream, ShortWriteStopsWithoutEndMarker) {
  // Tall: the row loop stops. Wide: one band of rows fills several buffers
  // inside the library, and none of them may follow the short write.
  for (const auto& [width, height] : {std::pair{600, 400}, std::pair{16000, 32}}) {
    Bitmap image;
    ASSERT_TRUE(image.Allocate(width, height, PixelFormat::pf24RGB));
    // Fixed-seed noise barely compresses, so the full stream is far longer than the 1000 bytes the
    // limited sink accepts.
    std::mt19937 random(3);
    for (int y = 0; y < image.Height(); ++y)
      for (int i = 0; i < 3 * image.Width(); ++i) image.Row(y)[i] = static_cast<uint8_t>(random());
    ASSERT_GT(Write(image).size(), 2 * 65536u);  // several destination buffers
    // The writer must stop after the sink's first, short write: exactly one call, exactly 1000
    // bytes kept, abort set, and nothing further such as the end marker.
    test::LimitedSink sink(1000);
    ProgressRecord progress;
    WriteJpegStream(sink, image, ImageParams(), progress);
    EXPECT_TRUE(progress.Abort) << width;
    EXPECT_EQ(sink.Bytes().size(), 1000u) << width;
    EXPECT_EQ(sink.Calls(), 1) << width;  // nothing after the short write
  }
}

TEST(WriteJpegStream, EmptyBitmapWritesNothing) {
  // A default Bitmap has no pixels; the writer must set abort and leave the sink untouched.
  Bitmap empty;
  MemorySink sink;
  ProgressRecord progress;
  WriteJpegStream(sink, empty, ImageParams(), progress);
  EXPECT_TRUE(progress.Abort);
  EXPECT_TRUE(sink.Bytes().empty());
}

TEST(WriteJpegStream, LibraryErrorBecomesAnError) {
  Bitmap wide;
  // libjpeg rejects dimensions above 65500, and the thrown Error must quote that limit.
  FillSolid(wide, 65501, 1, 1, 2, 3);  // beyond what JPEG can hold
  MemorySink sink;
  ProgressRecord progress;
  try {
    WriteJpegStream(sink, wide, ImageParams(), progress);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("65500"), std::string::npos) << error.what();
  }
  // Abort must be set even though the failure leaves WriteJpegStream by an exception.
  EXPECT_TRUE(progress.Abort);
}

TEST(WriteJpegStream, ProfileAndKeptMarkers) {
  Bitmap image;
  FillSolid(image, 8, 8, 10, 20, 30);
  ImageParams params;
  // A 70000-byte profile needs three APP2 pieces of at most 32000 bytes each: 32000, 32000 and
  // 6000.
  params.IccProfile.resize(70000);
  for (size_t i = 0; i < params.IccProfile.size(); ++i)
    params.IccProfile[i] = static_cast<uint8_t>(i * 7);
  params.JpegMarkers.push_back({0xFE, {'h', 'i'}});
  params.JpegMarkers.push_back({0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1}});
  const std::vector<Segment> segments = HeaderSegments(Write(image, params));

  std::vector<uint8_t> profile;
  int piece = 0;
  for (const Segment& s : segments) {
    if (s.marker != 0xE2) continue;
    ++piece;
    // Each piece carries the 12-byte ICC_PROFILE identifier, its 1-based sequence number and the
    // total piece count before its share of the profile.
    ASSERT_GE(s.data.size(), 14u);
    EXPECT_EQ(std::string(s.data.begin(), s.data.begin() + 12), std::string("ICC_PROFILE\0", 12));
    EXPECT_EQ(s.data[12], piece);
    EXPECT_EQ(s.data[13], 3);
    EXPECT_LE(s.data.size() - 14, 32000u);
    profile.insert(profile.end(), s.data.begin() + 14, s.data.end());
  }
  EXPECT_EQ(piece, 3);
  // Joined in order, the pieces must reproduce the profile byte for byte.
  EXPECT_EQ(profile, params.IccProfile);
  const Segment* comment = Find(segments, 0xFE);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->data, (std::vector<uint8_t>{'h', 'i'}));
  EXPECT_EQ(Count(segments, 0xEE), 0);  // YCbCr: the library writes no Adobe marker
}

}  // namespace
}  // namespace pictavo

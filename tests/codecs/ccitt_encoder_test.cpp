/*
 * Tests the CCITT Group 4 and Group 3 two-dimensional fax encoders, which take one packed row per
 * call and share a FaxEncodeState and a sticky abort flag across calls. A final call with a null
 * row and width 0 ends the image, after which the state holds no carried bits and no reference
 * row. Short images check the exact bits produced row by row and at the end, including the long
 * run make-up codes and byte reversal for fill order 2. Larger random, text-like and patterned
 * images are wrapped in a TIFF and decoded with libtiff to confirm pixel equality. Further cases
 * check that a short write keeps encoding and that a width change throws.
 */
#include "codecs/ccitt_encoder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codecs/sinks.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

enum class Scheme { G4, G32D };

// A black-and-white picture in pf1g rows of exactly (width + 7) / 8 bytes, so
// that reading past a row's last byte shows under the address sanitizer.
struct FaxImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;

  // Every byte starts at 0, which the worked examples show is coded as white.
  FaxImage(int w, int h) : width(w), height(h), bits(RowBytes() * h, 0) {}
  // Rounds up to whole bytes: width 13 gives 2 bytes per row.
  size_t RowBytes() const { return (static_cast<size_t>(width) + 7) / 8; }
  const uint8_t* Row(int y) const { return bits.data() + RowBytes() * y; }
  // Pixels are packed most significant bit first: x = 9 reads byte 1 at shift 6.
  bool Get(int x, int y) const { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
  void Set(int x, int y, bool value) {
    uint8_t& byte = bits[RowBytes() * y + x / 8];
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
    byte = value ? (byte | mask) : (byte & ~mask);
  }
};

struct Encoded {
  std::vector<uint8_t> bytes;
  // Set by the encoder when the sink takes fewer bytes than offered, and left set afterwards.
  bool abort = false;
};

Encoded Encode(const FaxImage& image, Scheme scheme, int fillOrder) {
  MemorySink sink;
  Encoded result;
  FaxEncodeState state;
  // Both encoders share one signature, so a single function pointer can drive either.
  auto encode = scheme == Scheme::G4 ? FaxEncodeG4 : FaxEncodeG32D;
  for (int y = 0; y < image.height; ++y)
    encode(image.Row(y), image.width, sink, fillOrder, result.abort, state);
  // The null row with width 0 is the end call that flushes carried bits and writes the closing
  // codes.
  encode(nullptr, 0, sink, fillOrder, result.abort, state);
  EXPECT_EQ(state.CarryBits, 0);
  EXPECT_FALSE(state.HasReference);
  result.bytes = sink.Bytes();
  return result;
}

// Renders the first count bits, most significant first, and stops early at the end of the data.
// For {0x26} and count 3, it returns "001".
std::string Bits(const std::vector<uint8_t>& bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i / 8 < bytes.size(); ++i)
    text += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return text;
}

// libtiff's handlers are plain functions with no user pointer, so messages are gathered in a
// global.
std::string g_tiffMessages;
void CollectTiffMessage(const char* module, const char* format, va_list args) {
  char text[512];
  // Messages longer than 511 characters are cut off by vsnprintf.
  std::vsnprintf(text, sizeof(text), format, args);
  g_tiffMessages += std::string(module ? module : "") + ": " + text + "\n";
}

// Wraps the raw fax data in a one-strip TIFF and decodes it with libtiff.
// MinIsBlack makes libtiff hand back 1 for coded black, as PDF's BlackIs1.
bool DecodeWithLibtiff(const std::vector<uint8_t>& data, const FaxImage& image, Scheme scheme,
                       int fillOrder, FaxImage& decoded, std::string& messages) {
  test::TempDir dir;
  const std::string path = dir.File("fax.tif");
  g_tiffMessages.clear();
  TIFFErrorHandler oldError = TIFFSetErrorHandler(CollectTiffMessage);
  TIFFErrorHandler oldWarning = TIFFSetWarningHandler(CollectTiffMessage);
  bool ok = false;
  if (TIFF* tif = TIFFOpen(path.c_str(), "w")) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // One strip covering all rows lets the whole encoded stream go in as a single raw strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.height);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder == 2 ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    if (scheme == Scheme::G4) {
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    } else {
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
      TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    }
    // A raw strip is stored as given, so libtiff's own encoder is bypassed and only its decoder is
    // tested.
    TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(data.data()), data.size());
    TIFFClose(tif);
    if (TIFF* in = TIFFOpen(path.c_str(), "r")) {
      std::vector<uint8_t> line(TIFFScanlineSize(in));
      // A scanline shorter than a packed row would make the copy below read past the buffer.
      ok = line.size() >= image.RowBytes();
      for (int y = 0; ok && y < image.height; ++y) {
        // TIFFReadScanline returns 1 on success. The loop stops after the first failure, once that
        // row has been copied.
        ok = TIFFReadScanline(in, line.data(), y) == 1;
        std::copy(line.begin(), line.begin() + image.RowBytes(),
                  decoded.bits.begin() + image.RowBytes() * y);
      }
      TIFFClose(in);
    }
  }
  // The previous handlers are restored on every path, including when a TIFF fails to open.
  TIFFSetErrorHandler(oldError);
  TIFFSetWarningHandler(oldWarning);
  messages = g_tiffMessages;
  return ok;
}

// Checks all four combinations of scheme and fill order. Any libtiff warning also fails the check.
// At most five differing pixels are reported per combination, and only pixels inside the width are
// compared.
void ExpectRoundTrip(const FaxImage& image, const std::string& name) {
  for (Scheme scheme : {Scheme::G4, Scheme::G32D}) {
    for (int fillOrder : {1, 2}) {
      const std::string label = name + (scheme == Scheme::G4 ? " G4" : " G3-2D") + " fill order " +
                                std::to_string(fillOrder) + " width " + std::to_string(image.width);
      const Encoded encoded = Encode(image, scheme, fillOrder);
      EXPECT_FALSE(encoded.abort) << label;
      FaxImage decoded(image.width, image.height);
      std::string messages;
      ASSERT_TRUE(DecodeWithLibtiff(encoded.bytes, image, scheme, fillOrder, decoded, messages))
          << label << "\n"
          << messages;
      EXPECT_EQ(messages, "") << label;
      int wrong = 0;
      for (int y = 0; y < image.height && wrong < 5; ++y)
        for (int x = 0; x < image.width && wrong < 5; ++x)
          if (decoded.Get(x, y) != image.Get(x, y)) {
            ++wrong;
            ADD_FAILURE() << label << ": pixel " << x << "," << y << " differs";
          }
    }
  }
}

// Spare bits past the width are set on purpose: the encoder must ignore them.
FaxImage RandomImage(int width, int height, double blackShare, unsigned seed) {
  // The seed fixes the picture, so a failure repeats from run to run.
  std::mt19937 random(seed);
  std::bernoulli_distribution pick(blackShare);
  FaxImage image(width, height);
  for (auto& byte : image.bits) byte = 0xFF;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.Set(x, y, !pick(random));
  return image;
}

// White page (1 bits) with blocky glyph-like marks in lines of text, some
// repeated rows and runs starting and ending at every bit position.
FaxImage TextImage(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  FaxImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.Set(x, y, true);
  // Text lines sit 16 rows apart from row 2 and need 12 rows below their top. Each glyph is 3 to 9
  // pixels wide and 6 to 10 rows tall.
  for (int lineTop = 2; lineTop + 12 < height; lineTop += 16) {
    int x = 3 + static_cast<int>(random() % 5);
    while (x + 10 < width) {
      const int glyphWidth = 3 + static_cast<int>(random() % 7);
      const int glyphTop = lineTop + static_cast<int>(random() % 3);
      const int glyphHeight = 6 + static_cast<int>(random() % 5);
      for (int y = glyphTop; y < glyphTop + glyphHeight && y < height; ++y)
        for (int gx = x; gx < x + glyphWidth; ++gx)
          if ((random() % 5) != 0 || y == glyphTop) image.Set(gx, y, false);
      // A glyph is followed by a gap of 1 to 4 pixels, and now and then 12 more, so some rows
      // repeat and others shift.
      x += glyphWidth + 1 + static_cast<int>(random() % 4) + (random() % 8 == 0 ? 12 : 0);
    }
  }
  return image;
}

TEST(FaxEncode, WorkedExamples) {
  struct Case {
    const char* name;
    Scheme scheme;
    std::vector<std::vector<uint8_t>> rows;
    int width;
    std::vector<uint8_t> bytes;  // written by the row calls
    int carryBits;
    uint8_t carryByte;
  } cases[] = {
      // 001 00110101 000101: horizontal, white 0, black 8.
      {"G4 white row", Scheme::G4, {{0xFF}}, 8, {0x26, 0xA2}, 1, 0x80},
      // V0 only: a1 and b1 both sit at the width.
      {"G4 black row", Scheme::G4, {{0x00}}, 8, {}, 1, 0x80},
      {"G4 eight black rows",
       Scheme::G4,
       std::vector<std::vector<uint8_t>>(8, {0x00}),
       8,
       {0xFF},
       0,
       0},
      // EOL 1, then white 8 (10011).
      {"G3 first row", Scheme::G32D, {{0x00}}, 8, {0x00, 0x1C}, 2, 0xC0},
      // Then EOL 0 V0.
      {"G3 second row", Scheme::G32D, {{0x00}, {0x00}}, 8, {0x00, 0x1C, 0xC0, 0x05}, 0, 0},
  };
  // No end call is made, so the bytes and carry show exactly what the row calls have written so
  // far.
  for (const Case& c : cases) {
    MemorySink sink;
    bool abort = false;
    FaxEncodeState state;
    for (const auto& row : c.rows)
      (c.scheme == Scheme::G4 ? FaxEncodeG4 : FaxEncodeG32D)(row.data(), c.width, sink, 1, abort,
                                                             state);
    EXPECT_EQ(sink.Bytes(), c.bytes) << c.name;
    EXPECT_EQ(state.CarryBits, c.carryBits) << c.name;
    EXPECT_EQ(state.CarryByte, c.carryByte) << c.name;
    EXPECT_FALSE(abort) << c.name;
  }
}

TEST(FaxEncode, EndCalls) {
  // Eight V0 rows fill one byte; the end of block follows on a byte boundary.
  FaxImage black(8, 8);
  // Eight one-bit V0 codes give 0xFF, and the two closing EOL codes fill the next 24 bits as 0x00
  // 0x10 0x01.
  EXPECT_EQ(Encode(black, Scheme::G4, 1).bytes, (std::vector<uint8_t>{0xFF, 0x00, 0x10, 0x01}));
  // One white-in-coding row: EOL 1 10011, then the closing EOL and padding.
  FaxImage single(8, 1);
  // The closing 32 bits end on a byte boundary after two padding bits. Asking for 64 bits returns
  // only 32, which shows nothing follows the padding.
  EXPECT_EQ(Bits(Encode(single, Scheme::G32D, 1).bytes, 64),
            "000000000001"
            "1"
            "10011"
            "000000000001"
            "00");
}

TEST(FaxEncode, LongRunsUseExtendedMakeUp) {
  struct Case {
    int width;
    std::string runCodes;
  } cases[] = {
      {2560,
       "000000011111"
       "00110101"},
      {2561,
       "000000011111"
       "000111"},
      {5121,
       "000000011111"
       "000000011111"
       "000111"},
      {2624,
       "000000011111"
       "11011"
       "00110101"},  // 2560, then 64 and 0
      {1792,
       "00000001000"
       "00110101"},
      {1791,
       "010011011"
       "00110100"},  // 1728 + 63
  };
  for (const Case& c : cases) {
    FaxImage image(c.width, 1);  // all 0 bits: one white run in coding terms
    // Each expectation is the opening EOL and its one-bit tag, the run codes, and the start of the
    // closing EOL. Padding after it is not compared.
    const std::string expected =
        "000000000001"
        "1" +
        c.runCodes + "000000000001";
    EXPECT_EQ(Bits(Encode(image, Scheme::G32D, 1).bytes, expected.size()), expected)
        << "width " << c.width;
  }
}

// The output for fill order 2, with each byte's bits reversed, must equal the output for fill
// order 1. Width 301 keeps rows off byte boundaries.
TEST(FaxEncode, FillOrderTwoReversesEachByte) {
  const FaxImage image = TextImage(301, 40, 4);
  for (Scheme scheme : {Scheme::G4, Scheme::G32D}) {
    std::vector<uint8_t> msbFirst = Encode(image, scheme, 1).bytes;
    const std::vector<uint8_t> lsbFirst = Encode(image, scheme, 2).bytes;
    for (auto& byte : msbFirst) {
      uint8_t reversed = 0;
      for (int b = 0; b < 8; ++b)
        if (byte & (1 << b)) reversed |= static_cast<uint8_t>(0x80 >> b);
      byte = reversed;
    }
    EXPECT_EQ(lsbFirst, msbFirst);
  }
}

TEST(FaxEncode, RoundTripsThroughLibtiff) {
  // The widths sit on both sides of byte edges and the long run make-up limits.
  for (int width : {1, 7, 8, 13, 31, 64, 65, 2561, 3000, 5200}) {
    ExpectRoundTrip(RandomImage(width, 24, 0.5, width), "random");
    ExpectRoundTrip(RandomImage(width, 24, 0.03, width + 1), "sparse");
    ExpectRoundTrip(TextImage(width, 40, width), "text");
  }
}

TEST(FaxEncode, RoundTripsStructuredImages) {
  const int width = 5200;
  FaxImage blank(width, 4);  // all 0: long runs in coding terms
  FaxImage full(width, 4);
  for (auto& byte : full.bits) byte = 0xFF;
  FaxImage bands(width, 30);  // runs of every length around the make-up limits
  for (int y = 0; y < bands.height; ++y) {
    int x = 0;
    bool value = y % 2 == 0;
    // The x < width test stops filling at the width. At width 5200 the fifth run stops after 15
    // pixels, the last two runs are skipped, and the fill below adds nothing.
    for (int run : {2561, 1, 2560, 63, 64, 1792, 2625}) {
      for (int i = 0; i < run && x < width; ++i) bands.Set(x++, y, value);
      value = !value;
    }
    for (; x < width; ++x) bands.Set(x, y, y % 3 == 0);
  }
  FaxImage shifting(997, 64);  // edges that move by 0 to 7 pixels per row (all modes)
  for (int y = 0; y < shifting.height; ++y)
    for (int x = 0; x < shifting.width; ++x)
      shifting.Set(x, y, ((x + (y * y) % 9) / (5 + y % 4)) % 2 == 0);
  FaxImage checker(101, 16);
  for (int y = 0; y < checker.height; ++y)
    for (int x = 0; x < checker.width; ++x) checker.Set(x, y, (x + y) % 2 == 0);
  // The pairs hold references, so the images are not copied.
  for (const auto& [name, image] : {std::pair<const char*, const FaxImage&>{"blank", blank},
                                    {"full", full},
                                    {"bands", bands},
                                    {"shifting", shifting},
                                    {"checker", checker}})
    ExpectRoundTrip(image, name);
}

TEST(FaxEncode, ShortWriteSetsAbortAndCarriesOn) {
  const FaxImage image = TextImage(640, 64, 8);
  // The G4 size is used as the limit for both schemes, so the G3 run is also cut off partway.
  const size_t full = Encode(image, Scheme::G4, 1).bytes.size();
  for (Scheme scheme : {Scheme::G4, Scheme::G32D}) {
    test::LimitedSink sink(full / 2);
    bool abort = false;
    FaxEncodeState state;
    auto encode = scheme == Scheme::G4 ? FaxEncodeG4 : FaxEncodeG32D;
    int callsAtAbort = -1;
    for (int y = 0; y < image.height; ++y) {
      encode(image.Row(y), image.width, sink, 1, abort, state);
      // Records the sink's call count when the abort flag first turns on.
      if (abort && callsAtAbort < 0) callsAtAbort = sink.Calls();
    }
    encode(nullptr, 0, sink, 1, abort, state);
    EXPECT_TRUE(abort);
    EXPECT_EQ(sink.Bytes().size(), full / 2);
    // More sink calls after the abort show that encoding went on to the end, while the byte count
    // stays at the limit.
    EXPECT_GT(sink.Calls(), callsAtAbort);  // it kept going
  }
}

TEST(FaxEncode, RowsOfOneImageMustShareTheirWidth) {
  MemorySink sink;
  bool abort = false;
  FaxEncodeState state;
  const uint8_t row[2] = {0, 0};
  // The first row fixes the image width at 16. The two-byte row buffer is large enough for both
  // calls.
  FaxEncodeG4(row, 16, sink, 1, abort, state);
  EXPECT_THROW(FaxEncodeG4(row, 9, sink, 1, abort, state), std::logic_error);
}

}  // namespace
}  // namespace pictavo

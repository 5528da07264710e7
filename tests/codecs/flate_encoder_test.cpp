/*
 * Checks the PNG-predictor Flate encoder by inflating its output with zlib, undoing the row
 * filters the way a PDF reader would, and comparing the result with the source bytes. Test images
 * come from MakeImage, which fills an interleaved byte buffer from a per-pixel function. Inflate
 * and Unfilter then turn the sink's bytes back into rows. A second test asks ChoosePngPredictor
 * which predictor it picks for two synthetic images.
 */
#include "codecs/flate_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace pictavo {
namespace {

struct Image {
  int width;
  int height;
  int bytesPerPixel;
  std::vector<uint8_t> bytes;
  // Bytes per row are width times bytesPerPixel with no padding, so Row(y) is a plain offset into
  // bytes.
  size_t RowBytes() const { return static_cast<size_t>(width) * bytesPerPixel; }
  const uint8_t* Row(int y) const { return bytes.data() + RowBytes() * y; }
};

// Bytes are pushed row by row, pixel by pixel, channel by channel, which is the layout Row()
// assumes; a height of 0 leaves the buffer empty.
Image MakeImage(int width, int height, int bytesPerPixel, int (*value)(int x, int y, int c)) {
  Image image{width, height, bytesPerPixel, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bytesPerPixel; ++c)
        image.bytes.push_back(static_cast<uint8_t>(value(x, y, c)));
  return image;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  uint8_t buffer[4096];
  int status = Z_OK;
  // Each pass gives inflate a fresh 4096-byte buffer and keeps only the part it filled; the loop
  // ends on Z_STREAM_END or on any other non-Z_OK status, which the check below then reports.
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  EXPECT_EQ(status, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// Undoes the PNG filters row by row, as a PDF reader does.
std::vector<uint8_t> Unfilter(const std::vector<uint8_t>& filtered, size_t rowBytes, int bpp) {
  std::vector<uint8_t> out;
  // The row above the first row counts as all zeros, so the first row's Up, Average and Paeth
  // predictions see only zeros above.
  std::vector<uint8_t> previous(rowBytes, 0);
  const size_t b = static_cast<size_t>(bpp);
  // Each filtered row is one tag byte followed by rowBytes data bytes, so rows advance by rowBytes
  // + 1.
  for (size_t at = 0; at + rowBytes < filtered.size() + 1; at += rowBytes + 1) {
    const uint8_t type = filtered[at];
    std::vector<uint8_t> row(filtered.begin() + at + 1, filtered.begin() + at + 1 + rowBytes);
    for (size_t i = 0; i < rowBytes; ++i) {
      // a is the byte bpp positions to the left in the already unfiltered row, up is the byte
      // above, and c is the byte above a; bytes within the first pixel use 0 for a and c.
      const int a = i >= b ? row[i - b] : 0, up = previous[i], c = i >= b ? previous[i - b] : 0;
      int predicted = 0;
      if (type == 1) predicted = a;
      if (type == 2) predicted = up;
      if (type == 3) predicted = (a + up) / 2;
      if (type == 4) {
        const int p = a + up - c, pa = std::abs(p - a), pb = std::abs(p - up), pc = std::abs(p - c);
        // Paeth picks whichever of a, up and c is nearest p, preferring a and then up on ties; for
        // example a=10, up=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c wins.
        predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? up : c);
      }
      // Adding in uint8_t wraps modulo 256, which undoes the encoder's modular subtraction.
      row[i] = static_cast<uint8_t>(row[i] + predicted);
    }
    out.insert(out.end(), row.begin(), row.end());
    previous = row;
  }
  return out;
}

TEST(FlateEncoder, EveryPredictorRoundTrips) {
  const Image noise = MakeImage(37, 11, 3, [](int x, int y, int c) {
    return static_cast<int>((x * 7919u + y * 104729u + c * 31u) * 2654435761u >> 24);
  });
  // With a single one-byte column, a and c are always 0, so Sub leaves bytes raw, Average halves
  // the byte above, and Paeth behaves like Up.
  const Image gray = MakeImage(1, 5, 1, [](int, int y, int) { return y * 50; });
  // No rows: Finish must still produce a complete zlib stream that inflates to zero bytes.
  const Image empty = MakeImage(8, 0, 1, [](int, int, int) { return 0; });
  struct Case {
    const char* name;
    const Image& image;
  } cases[] = {{"noise rgb", noise}, {"one column", gray}, {"no rows", empty}};
  for (const Case& c : cases) {
    for (PngPredictor predictor : {PngPredictor::None, PngPredictor::Sub, PngPredictor::Up,
                                   PngPredictor::Average, PngPredictor::Paeth}) {
      SCOPED_TRACE(std::string(c.name) + " predictor " + std::to_string(int(predictor)));
      MemorySink sink;
      FlateEncoder encoder(sink, c.image.RowBytes(), c.image.bytesPerPixel, predictor);
      for (int y = 0; y < c.image.height; ++y) encoder.WriteRow(c.image.Row(y));
      encoder.Finish();
      const std::vector<uint8_t> filtered = Inflate(sink.Bytes());
      ASSERT_EQ(filtered.size(), (c.image.RowBytes() + 1) * c.image.height);
      // Every row must carry the requested predictor as its tag byte, so a fixed predictor is
      // never swapped per row.
      for (size_t at = 0; at < filtered.size(); at += c.image.RowBytes() + 1)
        EXPECT_EQ(filtered[at], static_cast<uint8_t>(predictor));
      EXPECT_EQ(Unfilter(filtered, c.image.RowBytes(), c.image.bytesPerPixel), c.image.bytes);
    }
  }
}

TEST(FlateEncoder, PredictorFollowsTheImage) {
  struct Case {
    const char* name;
    Image image;
    PngPredictor expected;
  } cases[] = {
      // Columns that repeat down the image: the row above says it all.
      {"vertical stripes",
       MakeImage(64, 40, 3, [](int x, int, int c) { return (x * 37 + c) % 251; }),
       PngPredictor::Up},
      // A smooth slope in both directions: Paeth follows it, Up does not.
      {"diagonal ramp",
       MakeImage(64, 40, 1, [](int x, int y, int) { return (x * 3 + y * 5) % 256; }),
       PngPredictor::Paeth},
  };
  for (const Case& c : cases) {
    const Image& image = c.image;
    // The row accessor lets the chooser read rows in place. Inside the ramp, at x=2, y=2 (value
    // 16), Paeth sees a=13, up=11, c=8, p=16 and predicts 13, leaving 3, while Up leaves 5
    // everywhere.
    EXPECT_EQ(ChoosePngPredictor([&image](int r) { return image.Row(r); }, image.height,
                                 image.RowBytes(), image.bytesPerPixel),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace pictavo

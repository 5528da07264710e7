#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bitmap.h"

namespace pictavo {
namespace {

// Tests StretchInto drawing a clipped, scaled source rectangle into a canvas bitmap. Fill gives
// each bitmap one byte value everywhere. Count counts pixels by their first byte, which shows how
// many canvas pixels the draw changed. Each case sets up a 4 x 4 source and a canvas, draws, and
// counts.
void Fill(Bitmap& b, uint8_t value) {
  for (int y = 0; y < b.Height(); ++y) std::memset(b.Row(y), value, b.RowLength());
}

// Counts destination pixels whose first byte equals value.
int Count(const Bitmap& b, uint8_t value) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y) {
    // Steps three bytes per pixel, so Count is only meaningful on 24-bit canvases.
    for (int x = 0; x < b.Width(); ++x) n += b.Row(y)[3 * x] == value;
  }
  return n;
}

TEST(BitmapStretchInto, DrawsTheScaledSourceIntoTheRectangle) {
  struct Case {
    const char* what;
    Rect dest;
    Rect source;
    int drawn;  // pixels of the 20 x 10 canvas that change
  };
  // Rects read as left, top, right, bottom, with right and bottom excluded. {2, 1, 12, 6} covers
  // 10 x 5 = 50 pixels. {15, 5, 25, 15} is cut to the 5 x 5 inside the 20 x 10 canvas. An empty
  // dest or source, or a source outside the bitmap, draws nothing.
  const Case cases[] = {
      {"scaled up", {2, 1, 12, 6}, {0, 0, 4, 4}, 50},
      {"one to one", {0, 0, 4, 4}, {0, 0, 4, 4}, 16},
      {"dest partly outside the canvas", {15, 5, 25, 15}, {0, 0, 4, 4}, 25},
      {"source clipped to the bitmap", {0, 0, 6, 6}, {-2, -2, 8, 8}, 36},
      {"zero-width dest", {3, 3, 3, 9}, {0, 0, 4, 4}, 0},
      {"zero-height source", {0, 0, 5, 5}, {0, 2, 4, 2}, 0},
      {"source outside the bitmap", {0, 0, 5, 5}, {10, 10, 20, 20}, 0},
  };
  for (const Case& c : cases) {
    Bitmap source;
    ASSERT_TRUE(source.Allocate(4, 4, PixelFormat::pf24RGB));
    Fill(source, 40);
    Bitmap canvas;
    ASSERT_TRUE(canvas.Allocate(20, 10, PixelFormat::pf24RGB));
    Fill(canvas, 255);
    source.StretchInto(canvas, c.dest, c.source, ResampleFilter::rfLanczos3);
    // The source is uniform, so the filter must not produce any in-between values: every one of
    // the 200 canvas pixels is either 40 or still 255.
    EXPECT_EQ(Count(canvas, 40), c.drawn) << c.what;
    EXPECT_EQ(Count(canvas, 255), 200 - c.drawn) << c.what;
  }
}

TEST(BitmapStretchInto, BilevelSourceOnColourCanvas) {
  Bitmap source;
  ASSERT_TRUE(source.Allocate(8, 8, PixelFormat::pf1g));
  // A zero bit is black in bilevel data, so the 8 x 8 source scaled into 4 x 4 must give 16 pixels
  // whose first byte is 0.
  Fill(source, 0);  // black
  Bitmap canvas;
  ASSERT_TRUE(canvas.Allocate(10, 10, PixelFormat::pf24RGB));
  Fill(canvas, 255);
  source.StretchInto(canvas, {0, 0, 4, 4}, {0, 0, 8, 8}, ResampleFilter::rfLanczos3);
  EXPECT_EQ(Count(canvas, 0), 16);
}

TEST(BitmapStretchInto, TransparentPixelsLeaveTheCanvas) {
  Bitmap source;
  ASSERT_TRUE(source.Allocate(2, 2, PixelFormat::pf24RGB));
  Fill(source, 0);
  // An alpha of 0 everywhere makes the source fully transparent, so all 16 canvas pixels keep
  // their 200.
  Fill(source.AlphaChannel(), 0);
  Bitmap canvas;
  ASSERT_TRUE(canvas.Allocate(4, 4, PixelFormat::pf24RGB));
  Fill(canvas, 200);
  source.StretchInto(canvas, {0, 0, 4, 4}, {0, 0, 2, 2}, ResampleFilter::rfLanczos3);
  EXPECT_EQ(Count(canvas, 200), 16);
}

// An opaque pixel replaces the canvas under it, whatever the canvas holds.
TEST(BitmapStretchInto, OpaquePixelsReplaceAnyCanvas) {
  for (const bool opaqueAlpha : {false, true}) {
    // 254 and 255 sit next to the source value range, and 0 is black. In every case, with no alpha
    // or with fully opaque alpha, the 200s must replace the canvas exactly.
    for (const uint8_t canvasLevel : {0, 100, 254, 255}) {
      SCOPED_TRACE(std::to_string(canvasLevel) + (opaqueAlpha ? " with alpha" : ""));
      Bitmap source;
      ASSERT_TRUE(source.Allocate(2, 2, PixelFormat::pf24RGB));
      Fill(source, 200);
      if (opaqueAlpha) Fill(source.AlphaChannel(), 255);
      Bitmap canvas;
      ASSERT_TRUE(canvas.Allocate(4, 4, PixelFormat::pf24RGB));
      Fill(canvas, canvasLevel);
      source.StretchInto(canvas, {0, 0, 4, 4}, {0, 0, 2, 2}, ResampleFilter::rfLanczos3);
      EXPECT_EQ(Count(canvas, 200), 16);
    }
  }
}

TEST(BitmapStretchInto, EmptyBitmapsAreHarmless) {
  Bitmap empty;
  Bitmap canvas;
  ASSERT_TRUE(canvas.Allocate(4, 4, PixelFormat::pf24RGB));
  Fill(canvas, 9);
  empty.StretchInto(canvas, {0, 0, 4, 4}, {0, 0, 4, 4}, ResampleFilter::rfLanczos3);
  // Drawing from or into an empty bitmap must leave both bitmaps unchanged.
  canvas.StretchInto(empty, {0, 0, 4, 4}, {0, 0, 4, 4}, ResampleFilter::rfLanczos3);
  EXPECT_EQ(Count(canvas, 9), 16);
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
}  // namespace pictavo

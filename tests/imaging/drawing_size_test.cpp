/*
 * Checks DrawingSizeFor, which turns a drawing's own width and height, an optional two-sided hint
 * and limits on total pixels and on each side into a pixel size and a scale. A zero scale means
 * there is nothing to draw.
 */
#include "imaging/readers/drawing_size.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace pictavo {
namespace {

TEST(DrawingSize, FillsTheHintWithinEveryLimit) {
  struct Case {
    const char* what;
    double width, height;
    int hintWidth, hintHeight;
    uint64_t maxPixels;
    int maxSide;
    int wantWidth, wantHeight;
  };
  // Traced: 3000 x 2000 into a 600 box scales by 0.2 to 600 x 400. 1000 x 500 grown toward 20000
  // is held by the 5000-pixel limit to a 0.1 scale, giving 100 x 50. 100000 x 10 under a 32767
  // side gives a height of 3.2767, kept as 3.
  const Case cases[] = {
      {"own size without a hint", 300, 200, 0, 0, 1000000, 30000, 300, 200},
      {"a hint of one side only is none", 300, 200, 600, 0, 1000000, 30000, 300, 200},
      {"shrunk into the box", 3000, 2000, 600, 600, 100000000, 30000, 600, 400},
      {"grown into the box", 30, 20, 600, 600, 100000000, 30000, 600, 400},
      {"the pixel limit", 10000, 10000, 0, 0, 1000000, 30000, 1000, 1000},
      {"the pixel limit under the hint", 1000, 500, 20000, 20000, 5000, 30000, 100, 50},
      {"rounding stays under the limit", 3, 3, 0, 0, 9, 30000, 3, 3},
      {"the side limit", 100000, 10, 0, 0, 1ull << 40, 32767, 32767, 3},
      {"a hairline keeps a pixel", 5000, 0.6, 100, 100, 1000000, 30000, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DrawingSize size =
        DrawingSizeFor(c.width, c.height, c.hintWidth, c.hintHeight, c.maxPixels, c.maxSide);
    EXPECT_GT(size.Scale, 0);
    EXPECT_EQ(size.Width, c.wantWidth);
    EXPECT_EQ(size.Height, c.wantHeight);
    EXPECT_LE(static_cast<uint64_t>(size.Width) * size.Height, c.maxPixels);
  }
}

TEST(DrawingSize, NothingToDrawGivesNoSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [w, h] : {std::pair{0.0, 10.0}, {10.0, 0.2}, {nan, 10.0}, {inf, 10.0}}) {
    EXPECT_EQ(DrawingSizeFor(w, h, 0, 0, 1000, 100).Scale, 0) << w << " x " << h;
  }
  EXPECT_EQ(DrawingSizeFor(10, 10, 0, 0, 0, 100).Scale, 0);
}

}  // namespace
}  // namespace pictavo

/*
 * Checks the shadow-halo helpers: the MulDiv255 byte product, the in-place blur pass, and
 * BuildShadowHalo, which returns a premultiplied image of four bytes per pixel, 16 pixels larger
 * than the window on each side and transparent wherever the window's shape is set. Shape masks
 * come from CutCornerShape, pixels are read through AlphaAt in halo coordinates, and
 * RecolourShadowHalo is checked to change only the colour bytes.
 */
#include "imaging/shadow_halo.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pictavo {
namespace {

constexpr uint32_t kHaloColour = 10582346;  // red 74, green 121, blue 161

// Reads the fourth byte of pixel (x, y) in a row-major buffer of four bytes per pixel; x and y are
// halo coordinates, so window pixel (0, 0) sits at (16, 16).
uint8_t AlphaAt(const ShadowHalo& halo, int x, int y) {
  return halo.Pixels[(static_cast<size_t>(y) * halo.Width + x) * 4 + 3];
}

// A window shape with its four corners cut off diagonally by `cut` pixels.
std::vector<uint8_t> CutCornerShape(int width, int height, int cut) {
  // Every pixel starts inside the shape (1); one is cleared when its distance to the nearest
  // vertical edge plus that to the nearest horizontal edge is below cut, so with cut 6 pixel (2,
  // 3) is cleared and (3, 3) is kept.
  std::vector<uint8_t> shape(static_cast<size_t>(width) * height, 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int dx = std::min(x, width - 1 - x);
      const int dy = std::min(y, height - 1 - y);
      if (dx + dy < cut) shape[static_cast<size_t>(y) * width + x] = 0;
    }
  }
  return shape;
}

TEST(ShadowHalo, MulDiv255Table) {
  struct Case {
    int i, j, product;
  };
  // The expected products truncate: 161 times 128 over 255 is 80.8 and gives 80, and 1 times 254
  // gives 0.
  const Case cases[] = {{0, 200, 0},    {255, 255, 255}, {255, 17, 17},
                        {161, 128, 80}, {74, 255, 74},   {1, 254, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv255(static_cast<uint8_t>(c.i), static_cast<uint8_t>(c.j)), c.product)
        << c.i << " x " << c.j;
}

TEST(ShadowHalo, BlurPassWorksInPlaceWithCoordinatesLimitedToThePlane) {
  std::vector<uint8_t> plane = {0, 0, 0, 0, 255, 0, 0, 0, 0};
  BlurPassInPlace(plane, 3, 3, 1);
  // (1, 0) already sees the new (0, 0); the corners read clamped neighbours.
  const std::vector<uint8_t> expected = {63, 15, 67, 19, 32, 20, 12, 12, 16};
  EXPECT_EQ(plane, expected);
}

TEST(ShadowHalo, RectangularWindowGetsHaloSixteenPixelsOnEverySide) {
  // 634 plus 16 on each side gives 666, and 452 plus 32 gives 484.
  const ShadowHalo halo = BuildShadowHalo(634, 452, {}, kHaloColour);
  ASSERT_EQ(halo.Width, 666);
  ASSERT_EQ(halo.Height, 484);
  ASSERT_EQ(halo.Pixels.size(), 666u * 484u * 4u);

  // Under the window the halo is fully transparent.
  for (int y = 16; y < 16 + 452; y += 7)
    for (int x = 16; x < 16 + 634; x += 7) ASSERT_EQ(AlphaAt(halo, x, y), 0) << x << "," << y;

  // Every side has a halo next to the window that fades outward.
  const int mx = halo.Width / 2;
  const int my = halo.Height / 2;
  struct Side {
    const char* name;
    int nearX, nearY, farX, farY;
  };
  // Near points sit in the first column or row outside the window (15 and 650 for x), far points
  // two pixels in from the halo's outer edge.
  const Side sides[] = {{"left", 15, my, 2, my},
                        {"right", 666 - 16, my, 666 - 3, my},
                        {"top", mx, 15, mx, 2},
                        {"bottom", mx, 484 - 16, mx, 484 - 3}};
  for (const auto& s : sides) {
    EXPECT_GT(AlphaAt(halo, s.nearX, s.nearY), 64) << s.name;
    EXPECT_LT(AlphaAt(halo, s.farX, s.farY), AlphaAt(halo, s.nearX, s.nearY) / 4) << s.name;
  }
  // The left and right sides mirror each other exactly.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(AlphaAt(halo, x, my), AlphaAt(halo, 665 - x, my)) << x;
  EXPECT_EQ(AlphaAt(halo, 0, 0), 0);
}

TEST(ShadowHalo, ColoursArePremultipliedByAlpha) {
  const ShadowHalo halo = BuildShadowHalo(40, 30, {}, kHaloColour);
  bool sawHalo = false;
  for (size_t at = 0; at < halo.Pixels.size(); at += 4) {
    const uint8_t alpha = halo.Pixels[at + 3];
    sawHalo |= alpha > 0;
    // Byte 0 takes the blue part and byte 2 the red part, and pixels with alpha 0 must be all
    // zero.
    ASSERT_EQ(halo.Pixels[at], MulDiv255(161, alpha));
    ASSERT_EQ(halo.Pixels[at + 1], MulDiv255(121, alpha));
    ASSERT_EQ(halo.Pixels[at + 2], MulDiv255(74, alpha));
  }
  EXPECT_TRUE(sawHalo);
}

TEST(ShadowHalo, HaloFollowsRoundedCorners) {
  const int width = 60;
  const int height = 40;
  const std::vector<uint8_t> shape = CutCornerShape(width, height, 6);
  const ShadowHalo halo = BuildShadowHalo(width, height, shape, kHaloColour);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!shape[static_cast<size_t>(y) * width + x]) continue;
      // Each pixel inside the shape, shifted by the 16-pixel border, must stay transparent.
      ASSERT_EQ(AlphaAt(halo, x + 16, y + 16), 0) << x << "," << y;
    }
  }
  // The cut-off corner of the window's rectangle lies outside its shape and
  // gets halo, as the rectangle's corner of a plain window would not.
  EXPECT_GT(AlphaAt(halo, 16, 16), 0);
  const ShadowHalo square = BuildShadowHalo(width, height, {}, kHaloColour);
  EXPECT_EQ(AlphaAt(square, 16, 16), 0);
}

TEST(ShadowHalo, RecolouringKeepsTheShape) {
  const ShadowHalo original = BuildShadowHalo(50, 20, {}, kHaloColour);
  ShadowHalo halo = original;
  RecolourShadowHalo(halo, 0x0000FF);  // pure red
  for (size_t at = 0; at < halo.Pixels.size(); at += 4) {
    ASSERT_EQ(halo.Pixels[at + 3], original.Pixels[at + 3]);
    // With red only, byte 0 is zero and byte 2 equals alpha, since MulDiv255(255, a) is a.
    ASSERT_EQ(halo.Pixels[at], 0);
    ASSERT_EQ(halo.Pixels[at + 2], halo.Pixels[at + 3]);
  }
  // Restoring the first colour must reproduce the original bytes exactly, so the colour bytes are
  // rebuilt from alpha alone.
  RecolourShadowHalo(halo, kHaloColour);
  EXPECT_EQ(halo.Pixels, original.Pixels);
}

TEST(ShadowHalo, WindowWithoutSizeGivesEmptyHalo) {
  // A zero width and a negative height both give no pixels.
  EXPECT_TRUE(BuildShadowHalo(0, 10, {}, kHaloColour).Pixels.empty());
  EXPECT_TRUE(BuildShadowHalo(10, -1, {}, kHaloColour).Pixels.empty());
}

}  // namespace
}  // namespace pictavo

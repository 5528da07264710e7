/*
 * Tests the preview image path from reading to drawing. ReadPreviewImage turns a file frame into a
 * CachedImage that keeps the frame's full size, while its bitmap may be decoded smaller.
 * PreviewImageCache hands out indices keyed by exact path and frame: AddPending reserves a slot
 * and Store later fills it. DrawPreviewPage paints a computed layout from the cache onto a white
 * page. AddReductions and PictureForSize choose a halved copy to scale from. The fixtures write
 * real files into a temporary folder, so each test stands on its own.
 */
#include "convert/preview_image_cache.h"

#include <gtest/gtest.h>

#include <cstring>

#include "convert/layout_preview_page.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TempDir;

TEST(PreviewImageRead, FramesKeepTheirFullSizeWhileTheImageIsReduced) {
  TempDir dir;
  test::WriteJpeg(dir.File("wide.jpg"), 2000, 1000);
  test::WriteTiffPages(dir.File("pages.tif"), {{30, 20}, {70, 90}});
  test::WriteFileBytes(dir.File("noise.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'});

  struct Case {
    const char* name;
    std::string path;
    int frame;
    int width, height;  // 0: unreadable
  };
  const Case cases[] = {
      {"large JPEG", dir.File("wide.jpg"), 0, 2000, 1000},
      {"second TIFF page", dir.File("pages.tif"), 1, 70, 90},
      {"frame beyond the last", dir.File("pages.tif"), 2, 0, 0},
      {"missing file", dir.File("gone.jpg"), 0, 0, 0},
      {"not an image", dir.File("noise.png"), 0, 0, 0},
  };
  // Every case, including a failed read, must return a non-pending entry whose bitmap exists and
  // is empty exactly when the expected width is 0.
  for (const auto& c : cases) {
    const CachedImage image = ReadPreviewImage(c.path, c.frame);
    EXPECT_EQ(image.Path, c.path) << c.name;
    EXPECT_EQ(image.Frame, c.frame) << c.name;
    EXPECT_FALSE(image.Pending) << c.name;
    EXPECT_EQ(image.Width, c.width) << c.name;
    EXPECT_EQ(image.Height, c.height) << c.name;
    // ASSERT rather than EXPECT, because the next line dereferences the bitmap.
    ASSERT_NE(image.Image, nullptr);
    EXPECT_EQ(image.Image->IsEmpty(), c.width == 0) << c.name;
  }
  // The JPEG is decoded reduced towards 500 x 500, not at 2000 x 1000.
  const CachedImage wide = ReadPreviewImage(dir.File("wide.jpg"), 0);
  // The bounds accept any reduction step that still covers 500 pixels, while ruling out a
  // full-size decode of 2000.
  EXPECT_LE(wide.Image->Width(), 1000);
  EXPECT_GE(wide.Image->Width(), 500);
}

TEST(PreviewImageCache, MatchesPathsExactlyAndFramesApart) {
  PreviewImageCache cache;
  const int photo = cache.AddPending("/pics/Photo.jpg", 0);
  EXPECT_EQ(cache.Find("/pics/Photo.jpg", 0), photo);
  // Adding the same path and frame again returns the existing index instead of opening a second
  // slot.
  EXPECT_EQ(cache.AddPending("/pics/Photo.jpg", 0), photo);
  EXPECT_EQ(cache.Find("/pics/photo.jpg", 0), -1);  // another file on this system
  // Another frame of the same file is a separate entry.
  EXPECT_EQ(cache.Find("/pics/Photo.jpg", 1), -1);
  EXPECT_TRUE(cache.At(photo).Pending);

  CachedImage read;
  read.Path = "/pics/Photo.jpg";
  read.Frame = 0;
  read.Width = 40;
  read.Height = 20;
  // Storing a result for a pending path and frame fills that slot in place, returns its index and
  // clears Pending.
  EXPECT_EQ(cache.Store(std::move(read)), photo);
  EXPECT_FALSE(cache.At(photo).Pending);
  EXPECT_EQ(cache.At(photo).Width, 40);

  CachedImage other;
  other.Path = "/pics/photo.jpg";
  // A path that differs only in case gets its own slot, so the cache grows to two and the first
  // entry keeps its path.
  const int lower = cache.Store(std::move(other));
  EXPECT_NE(lower, photo);
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_EQ(cache.At(photo).Path, "/pics/Photo.jpg");
}

// A 40 x 20 picture, red on its left half and blue on its right.
CachedImage RedBlue(const std::string& path) {
  CachedImage image;
  image.Path = path;
  image.Width = 40;
  image.Height = 20;
  image.Image->Allocate(40, 20, PixelFormat::pf24RGB);
  for (int y = 0; y < 20; ++y) {
    // Each pixel takes three bytes in blue, green, red order, the same order PixelAt reads back.
    uint8_t* row = image.Image->Row(y);
    for (int x = 0; x < 40; ++x) {
      const bool red = x < 20;
      row[3 * x] = red ? 0 : 255;  // blue
      row[3 * x + 1] = 0;
      row[3 * x + 2] = red ? 255 : 0;
    }
  }
  return image;
}

// Reads one pixel of a 24-bit page and packs byte 2 as red and byte 0 as blue.
uint32_t PixelAt(const Bitmap& page, int x, int y) {
  const uint8_t* p = page.Row(y) + 3 * x;
  return (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];  // 0xRRGGBB
}

TEST(PreviewPage, ImagesAreDrawnTurnedIntoTheirRectanglesOnWhite) {
  PreviewImageCache cache;
  const int straight = cache.Store(RedBlue("a"));
  const int turned = cache.Store(RedBlue("b"));
  // Two ready entries and one still pending, so the drawing must cope with a slot that has no
  // picture yet.
  const int pending = cache.AddPending("c", 0);

  LayoutPageInput input;
  input.PageWidth = 300;
  input.PageHeight = 100;
  input.Grid = {1, 3};
  input.Position = 0;
  // The fourth value of each entry turns it; the 90 on the second entry is why its cell below is
  // 20 x 40.
  const PreviewLayout layout = ComputePreviewLayout(
      input, {{straight, 40, 20, 0}, {turned, 40, 20, 90}, {pending, 40, 20, 0}});
  Bitmap page;
  DrawPreviewPage(layout, cache, page);
  ASSERT_EQ(page.Width(), 300);
  ASSERT_EQ(page.Height(), 100);

  const LayoutCell& a = layout.Cells[0][0];
  // The pixel probes depend on drawing at 40 wide: x + 5 lies in the red half and x + 35 in the
  // blue half.
  ASSERT_EQ(a.DrawWidth, 40);
  EXPECT_EQ(PixelAt(page, a.DrawX + 5, a.DrawY + 10), 0xFF0000u);
  EXPECT_EQ(PixelAt(page, a.DrawX + 35, a.DrawY + 10), 0x0000FFu);
  // Turned counter-clockwise: the right half (blue) goes up.
  const LayoutCell& b = layout.Cells[0][1];
  // The quarter turn swaps width and height, so probes 5 and 35 pixels down land in the two
  // halves.
  ASSERT_EQ(b.DrawWidth, 20);
  ASSERT_EQ(b.DrawHeight, 40);
  EXPECT_EQ(PixelAt(page, b.DrawX + 10, b.DrawY + 5), 0x0000FFu);
  EXPECT_EQ(PixelAt(page, b.DrawX + 10, b.DrawY + 35), 0xFF0000u);
  // The pending image leaves its place white, as does the page around.
  const LayoutCell& c = layout.Cells[0][2];
  EXPECT_EQ(PixelAt(page, c.DrawX + c.DrawWidth / 2, c.DrawY + c.DrawHeight / 2), 0xFFFFFFu);
  // Opposite page corners are checked so that both the top-left and bottom-right margins are
  // white.
  EXPECT_EQ(PixelAt(page, 299, 99), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(page, 0, 0), 0xFFFFFFu);
}

TEST(PreviewImageCache, RedrawsScaleFromTheSmallestReductionBigEnough) {
  CachedImage image = RedBlue("big");
  image.Image->Resample(400, 300, false, false, ResampleFilter::rfNearest);
  AddReductions(image);
  std::vector<std::pair<int, int>> sizes;
  for (const auto& level : image.Reductions) sizes.emplace_back(level->Width(), level->Height());
  // Each level halves the one before it and drops fractions: 75 / 2 gives 37, and 37 / 2 gives 18.
  const std::vector<std::pair<int, int>> halvings = {{200, 150}, {100, 75}, {50, 37}, {25, 18}};
  EXPECT_EQ(sizes, halvings);

  struct Case {
    int width, height;
    int pickedWidth;
  };
  // The smallest level whose width and height both reach the request is picked. 60 x 40 takes 100
  // x 75, and an exact 100 x 75 does too. 101 x 10 needs more than 100 wide, so 200. 10 x 10 takes
  // 25. 400 x 1 and 401 x 300 fall back on the full 400 x 300 picture.
  const Case cases[] = {{60, 40, 100}, {100, 75, 100}, {101, 10, 200},
                        {10, 10, 25},  {400, 1, 400},  {401, 300, 400}};
  for (const auto& c : cases)
    EXPECT_EQ(PictureForSize(image, c.width, c.height).Width(), c.pickedWidth)
        << c.width << " x " << c.height;
}

}  // namespace
}  // namespace pictavo

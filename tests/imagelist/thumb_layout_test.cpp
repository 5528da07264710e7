/*
 * Tests the pure geometry of the thumbnail grid. Each image sits in an 80 x 80 area of a cell that
 * is 100 high. Cells are spaced 6 pixels apart at least, and spare width is spread evenly over the
 * gaps. The tests cover how a frame's size becomes a drawing rectangle, a stored thumbnail size
 * and a rotation square. They also cover how points map back to entries or insertion indexes,
 * which rows are visible, and when a drag near an edge scrolls.
 */
#include "imagelist/thumb_layout.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

// Rect has no equality operator in use here, so the four edges are compared one by one.
bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ThumbLayoutTest, ImageRectKeepsSmallFramesUnscaledAndFitsLargeOnes) {
  struct Case {
    const char* name;
    int w, h;
    Rect expected;
  } cases[] = {
      {"small image centred", 60, 50, {10, 15, 70, 65}},
      {"photo fitted to 80 x 60", 4000, 3000, {0, 10, 80, 70}},
      {"portrait fitted to 60 x 80", 3000, 4000, {10, 0, 70, 80}},
      {"half rounds up to even", 61, 49, {10, 16, 71, 65}},
      {"half rounds down to even", 63, 51, {8, 14, 71, 65}},
      {"one pixel", 1, 1, {40, 40, 41, 41}},
      {"79 x 79 stays unscaled", 79, 79, {0, 0, 79, 79}},
      {"80 wide is fitted, not unscaled", 80, 40, {0, 20, 80, 60}},
      {"thin strip keeps a pixel", 8000, 2, {0, 39, 80, 40}},
      {"unknown size fills the area", 0, 0, {0, 0, 80, 80}},
  };
  for (const auto& c : cases) {
    const Rect r = ThumbnailImageRect(c.w, c.h);
    EXPECT_TRUE(SameRect(r, c.expected))
        << c.name << ": got " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(ThumbLayoutTest, StoreSizeKeepsFittingFramesAndReducesOthers) {
  struct Case {
    int w, h, ew, eh;
  } cases[] = {{60, 50, 60, 50},     {80, 80, 80, 80}, {4000, 3000, 80, 60},
               {3000, 2000, 80, 53}, {81, 10, 80, 10}, {10, 5000, 1, 80}};
  for (const auto& c : cases) {
    const ThumbSize s = ThumbnailStoreSize(c.w, c.h);
    EXPECT_EQ(s.Width, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(s.Height, c.eh) << c.w << "x" << c.h;
  }
}

TEST(ThumbLayoutTest, RotationSquareCoversTheLongerSideCentred) {
  struct Case {
    Rect image, expected;
  } cases[] = {
      {{10, 15, 70, 65}, {10, 10, 70, 70}}, {{0, 10, 80, 70}, {0, 0, 80, 80}},
      {{10, 0, 70, 80}, {0, 0, 80, 80}},    {{0, 0, 80, 80}, {0, 0, 80, 80}},
      {{10, 10, 20, 15}, {10, 8, 20, 18}},
  };
  for (const auto& c : cases) EXPECT_TRUE(SameRect(RotationSquare(c.image), c.expected));
}

TEST(ThumbLayoutTest, CaptionNamesTheFrameOfMultiFrameFiles) {
  struct Case {
    std::string path;
    int frame, frames, angle;
    std::string expected;
  } cases[] = {
      {"/p/scan.tif", 0, 3, 0, "1 - scan.tif"},    {"/p/scan.tif", 2, 3, 90, "3 - scan.tif"},
      {"/p/photo.jpg", 0, 1, 0, "photo.jpg"},      {"/p/photo.jpg", 0, 1, 270, "photo.jpg"},
      {"/p/anim.gif", 11, 12, 0, "12 - anim.gif"},
  };
  for (const auto& c : cases) {
    ImageListItem item = MakeImageListItem(c.path, c.frame, c.frames);
    item.FrameAngle += c.angle;
    EXPECT_EQ(ThumbCaption(item), c.expected);
  }
}

TEST(ThumbLayoutTest, ColumnsFollowTheWidthAndArePaddedEvenly) {
  // Columns are the largest n with n * 80 + (n + 1) * 6 within the width: 5 takes 436 of 500,
  // while 6 would need 522.
  const GridLayout five = ComputeGridLayout(500, 12);
  EXPECT_EQ(five.Columns, 5);
  EXPECT_EQ(five.Rows, 3);
  EXPECT_EQ(five.OriginX, 16);  // 100 spare pixels over six gaps
  // The pitch is the cell width plus the even gap: 80 + 16. Rows add 6 to the cell height of 100,
  // giving 106.
  EXPECT_EQ(five.PitchX, 96);
  EXPECT_EQ(five.PitchY, 106);
  EXPECT_EQ(five.ContentHeight, 6 + 3 * 106);
  const Rect last = CellRect(five, 11);
  EXPECT_TRUE(SameRect(last, {16 + 96, 6 + 2 * 106, 16 + 96 + 80, 6 + 2 * 106 + 100}));

  // At least one column is always laid out. 92 = 80 + 2 * 6 is the width of exactly one column,
  // and 178 that of two.
  EXPECT_EQ(ComputeGridLayout(30, 3).Columns, 1);  // narrower than a cell
  EXPECT_EQ(ComputeGridLayout(92, 3).Columns, 1);
  EXPECT_EQ(ComputeGridLayout(178, 3).Columns, 2);
  // An empty list still has the 6-pixel top margin.
  EXPECT_EQ(ComputeGridLayout(500, 0).ContentHeight, 6);
}

TEST(ThumbLayoutTest, PointsFindEntriesAndInsertionIndexes) {
  const GridLayout layout = ComputeGridLayout(500, 12);  // 5 columns, pitch 96 x 106
  struct Case {
    const char* name;
    int x, y, entry, insertion;
  } cases[] = {
      {"first cell", 20, 10, 0, 0},
      {"second cell", 16 + 96 + 5, 50, 1, 1},
      {"gap between cells", 16 + 85, 50, -1, 0},
      {"caption band belongs to the cell", 20, 6 + 99, 0, 0},
      {"below a cell, above the next row", 20, 6 + 102, -1, 0},
      {"second row", 20, 6 + 106 + 1, 5, 5},
      {"right of the last column ends the row", 499, 10, -1, 5},
      {"past the last entry", 16 + 2 * 96, 6 + 2 * 106 + 10, -1, 12},
      {"below everything", 20, 2000, -1, 12},
      {"left margin", 2, 10, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryAtPoint(layout, 12, c.x, c.y), c.entry) << c.name;
    EXPECT_EQ(InsertionIndexAtPoint(layout, 12, c.x, c.y), c.insertion) << c.name;
  }
}

TEST(ThumbLayoutTest, VisibleEntriesCoverPartlyShownRows) {
  const GridLayout layout = ComputeGridLayout(500, 23);  // 5 columns, 5 rows
  // The last two arguments are the top and the height of the visible band. Rows start at 6 + 106 *
  // row, so 0 to 100 shows only row 0.
  IndexRange r = VisibleEntries(layout, 23, 0, 100);
  EXPECT_EQ(r.First, 0);
  EXPECT_EQ(r.Last, 4);
  // Pixels 120 to 330 touch rows (120 - 6) / 106 = 1 to (330 - 6) / 106 = 3, giving entries 5 to
  // 19.
  r = VisibleEntries(layout, 23, 120, 210);  // rows 1 to 3
  EXPECT_EQ(r.First, 5);
  EXPECT_EQ(r.Last, 19);
  r = VisibleEntries(layout, 23, 400, 500);
  EXPECT_EQ(r.First, 15);
  // The last row holds only three entries, so the range stops at 22.
  EXPECT_EQ(r.Last, 22);
  r = VisibleEntries(layout, 23, 5000, 100);
  // A band below the content, or an empty list, gives an empty range with Last below First.
  EXPECT_LT(r.Last, r.First);
  r = VisibleEntries(layout, 0, 0, 100);
  EXPECT_LT(r.Last, r.First);
}

TEST(ThumbLayoutTest, AutoScrollOnlyNearTheEdgesInsideTheView) {
  struct Case {
    int y, expected;
  } cases[] = {{-1, 0}, {0, -1}, {29, -1}, {30, 0}, {269, 0}, {270, 1}, {299, 1}, {300, 0}};
  for (const auto& c : cases) EXPECT_EQ(AutoScrollDirection(c.y, 300), c.expected) << c.y;
}

}  // namespace
}  // namespace pictavo

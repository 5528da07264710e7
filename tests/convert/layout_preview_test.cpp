/*
 * Checks the preview computation, which scales a page to a bitmap whose longer side is at most 500
 * pixels, splits the area inside the margin into a grid of cells, fits the entries of the first
 * page into them and places an optional page number. Each test builds a LayoutPageInput with Page
 * and entries with Entry, calls ComputePreviewLayout once and compares the bitmap size, the
 * margin, each cell's draw rectangle and index, and the number's size and position.
 * FirstPageEntryCount and PreviewWindowLeft are checked alongside.
 */
#include "convert/layout_preview.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

// Builds a page input whose defaults are a one-cell grid, position 4 (which these tests show
// centring) and no page number; sizes are in points and the margin in tenths of a centimetre, so
// 10 means 1 cm.
LayoutPageInput Page(int width, int height, int marginTenths, int rows = 1, int columns = 1,
                     int position = 4, bool number = false) {
  LayoutPageInput input;
  input.PageWidth = width;
  input.PageHeight = height;
  input.MarginTenths = marginTenths;
  input.Grid = {rows, columns};
  input.Position = position;
  input.PageNumber = number;
  return input;
}

// Builds an entry from an image index, its width and height and its turn in degrees.
LayoutEntry Entry(int index, int width, int height, int angle = 0) {
  LayoutEntry entry;
  entry.ImageIndex = index;
  entry.Width = width;
  entry.Height = height;
  entry.Angle = angle;
  return entry;
}

TEST(LayoutPreview, A4WithOneCentimetreMarginAndPageNumber) {
  // A4 is 595 x 842 points, so the longer side 842 becomes 500 pixels and the width 595 * 500 /
  // 842 = 353.3 rounds to 353.
  const PreviewLayout layout = ComputePreviewLayout(Page(595, 842, 10, 1, 1, 4, true), {});
  EXPECT_EQ(layout.BitmapWidth, 353);
  EXPECT_EQ(layout.BitmapHeight, 500);
  // 1 cm is 28 points (see MarginPoints), and 28 * 500 / 842 = 16.6 rounds to 17 pixels.
  EXPECT_EQ(layout.Margin, 17);
  ASSERT_EQ(layout.Cells.size(), 1u);
  ASSERT_EQ(layout.Cells[0].size(), 1u);
  // PageCellWidth stays in points: 595 less the double margin of 57 points leaves 538.
  EXPECT_EQ(layout.Cells[0][0].PageCellWidth, 538);
  // No entries were passed, so the cell holds -1 for empty.
  EXPECT_EQ(layout.Cells[0][0].ImageIndex, -1);
  EXPECT_TRUE(layout.Number.Shown);
  EXPECT_EQ(layout.Number.FontSize, 7);
  // X is half the bitmap width, and Y leaves 10 pixels plus the font size below it: 500 - 10 - 7 =
  // 483.
  EXPECT_EQ(layout.Number.X, 176);
  EXPECT_EQ(layout.Number.Y, 483);
}

TEST(LayoutPreview, BitmapSizeAndPageNumberSize) {
  struct Case {
    const char* name;
    int width, height;
    int bitmapWidth, bitmapHeight;
    int numberSize;
  };
  // Pages up to 500 a side keep one pixel a point; otherwise the longer side becomes 500 and the
  // other is scaled, e.g. 1224 x 100 gives 100 * 500 / 1224 = 40.8, so 41.
  const Case cases[] = {
      {"small page at one pixel a point", 400, 300, 400, 300, 8},
      {"exactly 500 is not reduced", 500, 500, 500, 500, 11},
      {"A4 landscape", 842, 595, 500, 353, 5},
      {"huge page keeps a legible minimum", 10000, 10000, 500, 500, 2},
      {"one side over 500", 1224, 100, 500, 41, 3},
  };
  for (const auto& c : cases) {
    const PreviewLayout layout =
        ComputePreviewLayout(Page(c.width, c.height, 0, 1, 1, 4, true), {});
    EXPECT_EQ(layout.BitmapWidth, c.bitmapWidth) << c.name;
    EXPECT_EQ(layout.BitmapHeight, c.bitmapHeight) << c.name;
    EXPECT_EQ(layout.Number.FontSize, c.numberSize) << c.name;
    EXPECT_EQ(layout.Number.X, c.bitmapWidth / 2) << c.name;
    EXPECT_EQ(layout.Number.Y, c.bitmapHeight - 10 - c.numberSize) << c.name;
  }
}

TEST(LayoutPreview, SingleEntryOfTwoByTwoGridIsCentredInsideMargins) {
  // A4, no margin: cells of 176 x 250 preview pixels, 297 x 421 points.
  const PreviewLayout layout =
      ComputePreviewLayout(Page(595, 842, 0, 2, 2, 4), {Entry(0, 1000, 1000)});
  // A single entry is centred on the whole grid area, 2 * 176 = 352 wide rather than 353, and the
  // 1000 x 1000 entry shrinks by the smaller ratio to 176 x 176.
  const LayoutCell& cell = layout.Cells[0][0];
  EXPECT_EQ(cell.ImageIndex, 0);
  EXPECT_EQ(cell.DrawWidth, 176);
  EXPECT_EQ(cell.DrawHeight, 176);
  EXPECT_EQ(cell.DrawX, 88);   // (352 - 176) / 2
  EXPECT_EQ(cell.DrawY, 162);  // (500 - 176) / 2
  EXPECT_EQ(layout.Cells[0][1].ImageIndex, -1);
  EXPECT_EQ(layout.Cells[1][0].ImageIndex, -1);
  EXPECT_EQ(layout.Cells[1][1].ImageIndex, -1);
}

TEST(LayoutPreview, SmallImagesKeepTheirPageSizeAndAnchorBottomRight) {
  // A4, 1 cm, "1 x 2", "右 - 下": cells of 159 x 466 pixels, 269 x 785 points.
  const PreviewLayout layout =
      ComputePreviewLayout(Page(595, 842, 10, 1, 2, 8), {Entry(0, 100, 50), Entry(1, 100, 50)});
  const LayoutCell& left = layout.Cells[0][0];
  const LayoutCell& right = layout.Cells[0][1];
  EXPECT_EQ(left.DrawWidth, 59);   // round(159 * 100 / 269)
  EXPECT_EQ(left.DrawHeight, 30);  // round(466 * 50 / 785)
  // Anchored right, the packed block of two 59-pixel images ends at 17 + 318 = 335, so the left
  // image starts at 335 - 118 = 217 and the right one at 217 + 59 = 276.
  EXPECT_EQ(left.DrawX, 217);
  EXPECT_EQ(right.DrawX, 276);
  // Anchored at the bottom: 483 - 30 = 453.
  EXPECT_EQ(left.DrawY, 453);
  // The packed block ends at the margin's inner edge (m + 2 * 159, m + 466).
  EXPECT_EQ(right.DrawX + right.DrawWidth, 17 + 318);
  EXPECT_EQ(right.DrawY + right.DrawHeight, 17 + 466);
}

TEST(LayoutPreview, TurnedEntriesSwapTheirSides) {
  struct Case {
    int angle;
    int drawWidth, drawHeight;
  };
  // Turns of 90 and 270 swap the drawn sides while 0 and 180 keep them; the 400-point page stays
  // at one pixel a point, so the 300 x 200 entry is not reduced.
  const Case cases[] = {{0, 300, 200}, {90, 200, 300}, {180, 300, 200}, {270, 200, 300}};
  for (const auto& c : cases) {
    const PreviewLayout layout =
        ComputePreviewLayout(Page(400, 400, 0), {Entry(3, 300, 200, c.angle)});
    const LayoutCell& cell = layout.Cells[0][0];
    EXPECT_EQ(cell.DrawWidth, c.drawWidth) << c.angle;
    EXPECT_EQ(cell.DrawHeight, c.drawHeight) << c.angle;
    EXPECT_EQ(cell.Angle, c.angle);
    EXPECT_EQ(cell.ImageIndex, 3);
  }
}

TEST(LayoutPreview, LargeImageIsFittedIntoPreviewCell) {
  // 3000 x 2000 on A4 without margin: fitted by the width ratio 353 / 3000.
  const PreviewLayout layout = ComputePreviewLayout(Page(595, 842, 0), {Entry(0, 3000, 2000)});
  const LayoutCell& cell = layout.Cells[0][0];
  EXPECT_EQ(cell.DrawWidth, 353);
  // 2000 * 353 / 3000 = 235.3 rounds to 235; the full width leaves DrawX at 0 and the height is
  // centred.
  EXPECT_EQ(cell.DrawHeight, 235);
  EXPECT_EQ(cell.DrawX, 0);
  EXPECT_EQ(cell.DrawY, (500 - 235) / 2);
}

TEST(LayoutPreview, EntriesThatDrawNothing) {
  struct Case {
    const char* name;
    LayoutPageInput page;
    LayoutEntry entry;
  };
  // A 10 cm margin (283 points a side) leaves no room on a 100-point page; a 0 x 0 frame has
  // nothing to fit; a 5000 x 20 page becomes 500 x 2 pixels, where the thin entry's height drops
  // to zero.
  const Case cases[] = {
      {"margins leave no room", Page(100, 100, 100), Entry(0, 50, 50)},
      {"unreadable frame", Page(595, 842, 10), Entry(0, 0, 0)},
      {"too thin for the preview", Page(5000, 20, 0), Entry(0, 4000, 2)},
  };
  for (const auto& c : cases) {
    const PreviewLayout layout = ComputePreviewLayout(c.page, {c.entry});
    const LayoutCell& cell = layout.Cells[0][0];
    // Either side being zero is accepted, since which side collapses differs by case.
    EXPECT_TRUE(cell.DrawWidth == 0 || cell.DrawHeight == 0) << c.name;
    EXPECT_EQ(cell.ImageIndex, 0) << c.name;  // the entry still takes its place
  }
}

TEST(LayoutPreview, OnlyTheFirstPageIsLaidOut) {
  std::vector<LayoutEntry> entries;
  for (int i = 0; i < 7; ++i) entries.push_back(Entry(i, 100, 100));
  // Seven entries on a 2 x 2 grid: only the first four are placed, row by row.
  const PreviewLayout layout = ComputePreviewLayout(Page(595, 842, 0, 2, 2), entries);
  EXPECT_EQ(layout.Cells[0][0].ImageIndex, 0);
  EXPECT_EQ(layout.Cells[0][1].ImageIndex, 1);
  EXPECT_EQ(layout.Cells[1][0].ImageIndex, 2);
  EXPECT_EQ(layout.Cells[1][1].ImageIndex, 3);
  // The results equal the smaller of rows * columns and the entry count: 4 of 7, all 5 on six
  // cells, and 0 with no entries.
  EXPECT_EQ(FirstPageEntryCount({2, 2}, 7), 4);
  EXPECT_EQ(FirstPageEntryCount({2, 3}, 5), 5);
  EXPECT_EQ(FirstPageEntryCount({1, 1}, 0), 0);
}

TEST(LayoutPreview, WindowPlacedBesideTheMainWindow) {
  struct Case {
    const char* name;
    int screenRight, mainLeft, mainWidth, left;
  };
  // Traced from the cases: with at least 450 right of the main window's right edge (100 + 812 =
  // 912) that edge is returned; otherwise, with mainLeft at least 450, mainLeft - 434 (500 gives
  // 66, 450 gives 16); with neither, screenRight - 450 (1280 gives 830).
  const Case cases[] = {
      {"room on the right", 1920, 100, 812, 912},
      {"exactly 450 on the right", 1362, 100, 812, 912},
      {"449 on the right, room on the left", 1761, 500, 812, 66},
      {"exactly 450 on the left", 1300, 450, 812, 16},
      {"no room on either side", 1280, 200, 812, 830},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PreviewWindowLeft(c.screenRight, c.mainLeft, c.mainWidth), c.left) << c.name;
}

TEST(LayoutPreview, PageWithoutSizeGivesNoPicture) {
  // A zero width stops the layout early: the bitmap width is 0 and there are no cell rows, even
  // with an entry given.
  const PreviewLayout layout = ComputePreviewLayout(Page(0, 842, 0), {Entry(0, 10, 10)});
  EXPECT_EQ(layout.BitmapWidth, 0);
  EXPECT_TRUE(layout.Cells.empty());
}

}  // namespace
}  // namespace pictavo

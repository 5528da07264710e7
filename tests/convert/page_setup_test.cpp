/*
 * Checks the page geometry helpers in the order a page is built: margin conversion and the margin
 * check, the merge-grid text parser, the cell grid inside the margin, fitting images, packing and
 * anchoring the filled cells, page-number placement, the page size from the settings, the own-size
 * display and pixel reduction. GridWithImages chains MakePageGrid and FitSize so the packing tests
 * start from fitted cells, and PackAndAnchor is called once on that grid.
 */
#include "convert/page_setup.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

TEST(PageSetup, MarginInPoints) {
  struct Case {
    double cm;
    int once;
    int twice;
  };
  // At 72 / 2.54 = 28.35 points a centimetre the double margin is rounded on its own, not doubled
  // after rounding: 1 cm gives 28, but 56.69 rounds to 57.
  const Case cases[] = {{0, 0, 0},    {0.5, 14, 28},  {1, 28, 57},     {1.5, 43, 85},
                        {2, 57, 113}, {2.5, 71, 142}, {9.5, 269, 539}, {10, 283, 567}};
  for (const auto& c : cases) {
    EXPECT_EQ(MarginPoints(c.cm), c.once) << c.cm;
    EXPECT_EQ(TwiceMarginPoints(c.cm), c.twice) << c.cm;
  }
}

TEST(PageSetup, MarginCheck) {
  struct Case {
    int size;
    double margin;
    int pageWidth, pageHeight;
    bool passes;
  };
  // The last two size entries are own size and custom size.
  const int own = PageSizeEntryCount() - 2;
  const int custom = PageSizeEntryCount() - 1;
  // Own size passes even with a 10 cm margin on a 1 x 1 page; the custom cases check the smaller
  // side, where 43 points left fails and 50 passes.
  const Case cases[] = {
      {4, 10, 595, 842, false},   // A4: 595 - 567 = 28
      {4, 9.5, 595, 842, true},   // 595 - 539 = 56
      {10, 10, 792, 1224, true},  // US Ledger checks its width column, 1224
      {custom, 1, 100, 300, false}, {custom, 1, 300, 107, true},  // the smaller side: 107 - 57 = 50
      {own, 10, 1, 1, true},
  };
  for (const auto& c : cases) {
    ConversionSettings s;
    s.Size = c.size;
    s.Margin = c.margin;
    s.PageWidth = c.pageWidth;
    s.PageHeight = c.pageHeight;
    EXPECT_EQ(MarginCheckPasses(s), c.passes) << c.size << " " << c.margin;
  }
}

TEST(PageSetup, MergeGridTexts) {
  struct Case {
    std::string text;
    int rows, columns;
  };
  const Case cases[] = {
      {"None", 1, 1},
      {"2 x 3", 2, 3},
      {"3 x 4", 3, 4},
      {"1 x 2", 1, 2},
      {"2\xE8\xA1\x8C"
       "3\xE5\x88\x97",
       2, 3},  // 2行3列
      {"a x b", 1, 1},
      {"4 x 12", 4, 1},  // only one digit is read after the separator
      {"2 X 3", 1, 1},   // the separator is a lower-case x
  };
  for (const auto& c : cases) {
    const GridShape shape = ParseMergeGrid(c.text);
    EXPECT_EQ(shape.Rows, c.rows) << c.text;
    EXPECT_EQ(shape.Columns, c.columns) << c.text;
  }
  // Each of the 16 merge texts must parse back to the rows and columns MergeIndexFor was given.
  ASSERT_EQ(MergeEntries().size(), 16u);
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      const GridShape shape = ParseMergeGrid(MergeEntries()[MergeIndexFor(r, c)]);
      EXPECT_EQ(shape.Rows, r);
      EXPECT_EQ(shape.Columns, c);
    }
  }
}

TEST(PageSetup, PageGridLeavesRemaindersOutside) {
  const PageGrid grid = MakePageGrid(595, 842, 28, {2, 3});
  ASSERT_EQ(grid.size(), 2u);
  ASSERT_EQ(grid[0].size(), 3u);
  // (595 - 56) / 3 = 179 rem 2, (842 - 56) / 2 = 393
  EXPECT_EQ(grid[1][2].CellX, 28 + 2 * 179);
  EXPECT_EQ(grid[1][2].CellY, 28 + 393);
  EXPECT_EQ(grid[1][2].CellWidth, 179);
  EXPECT_EQ(grid[1][2].CellHeight, 393);
  // A new cell has no picture yet: draw position at the cell's corner, zero draw width and an
  // empty bitmap.
  EXPECT_EQ(grid[1][2].DrawX, grid[1][2].CellX);
  EXPECT_EQ(grid[1][2].DrawWidth, 0);
  EXPECT_TRUE(grid[1][2].Bitmap->IsEmpty());
}

TEST(PageSetup, FitNeverEnlarges) {
  struct Case {
    int cw, ch, w, h, fw, fh;
  };
  // FitSize keeps an image that fits and otherwise scales by the smaller ratio: 3000 x 2000 into
  // 595 x 842 uses 595 / 3000, so 2000 gives 396.7, rounded to 397.
  const Case cases[] = {
      {297, 842, 200, 100, 200, 100},   {100, 50, 200, 100, 100, 50},
      {595, 842, 3000, 2000, 595, 397}, {297, 842, 1000, 1000, 297, 297},
      {539, 786, 3000, 2000, 539, 359}, {100, 100, 100, 100, 100, 100},
      {10, 1000, 3, 2000, 2, 1000},  // 1.5 rounds to even
  };
  for (const auto& c : cases) {
    const Size2 fitted = FitSize(c.cw, c.ch, c.w, c.h);
    EXPECT_EQ(fitted.Width, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(fitted.Height, c.fh) << c.w << "x" << c.h;
  }
}

// Fills cells row by row, entry n going to row n / columns and column n % columns; cells beyond
// the images keep a zero draw size.
PageGrid GridWithImages(int w, int h, int margin, GridShape shape, std::vector<Size2> images) {
  PageGrid grid = MakePageGrid(w, h, margin, shape);
  for (size_t n = 0; n < images.size(); ++n) {
    PageCell& cell = grid[n / shape.Columns][n % shape.Columns];
    const Size2 fitted =
        FitSize(cell.CellWidth, cell.CellHeight, images[n].Width, images[n].Height);
    cell.DrawWidth = fitted.Width;
    cell.DrawHeight = fitted.Height;
  }
  return grid;
}

TEST(PageSetup, PackingAndAnchoringTwoSideBySide) {
  struct Case {
    int anchor;
    int x0, y0, x1, y1;
  };
  // Two 1000 x 1000 images fit as 297 squares. Anchor 4 centres them vertically, (842 - 297) / 2 =
  // 272; anchor 8 puts them at the bottom, 842 - 297 = 545; anchor 0 at the top.
  const Case cases[] = {{4, 0, 272, 297, 272},
                        {8, 0, 545, 297, 545},
                        {0, 0, 0, 297, 0},
                        {12, 0, 545, 297, 545}};  // outside the list anchors bottom-right
  for (const auto& c : cases) {
    PageGrid grid = GridWithImages(595, 842, 0, {1, 2}, {{1000, 1000}, {1000, 1000}});
    EXPECT_EQ(grid[0][0].CellWidth, 297);
    PackAndAnchor(grid, c.anchor);
    EXPECT_EQ(grid[0][0].DrawX, c.x0) << c.anchor;
    EXPECT_EQ(grid[0][0].DrawY, c.y0) << c.anchor;
    EXPECT_EQ(grid[0][1].DrawX, c.x1) << c.anchor;
    EXPECT_EQ(grid[0][1].DrawY, c.y1) << c.anchor;
    EXPECT_EQ(grid[0][1].DrawWidth, 297);
  }
}

TEST(PageSetup, PackingThreeInTwoByTwo) {
  // Cells 297 x 421; images fitted to 200x100, 250x400, 100x300.
  PageGrid grid = GridWithImages(595, 842, 0, {2, 2}, {{200, 100}, {250, 400}, {100, 300}});
  // Packing shrinks each row to its tallest drawing and each column to its widest, row 0 to
  // max(100, 400) = 400 and column 0 to max(200, 100) = 200, then centres each drawing: (400 -
  // 100) / 2 = 150, (200 - 100) / 2 = 50.
  PackAndAnchor(grid, 0);
  EXPECT_EQ(grid[0][0].CellHeight, 400);
  EXPECT_EQ(grid[1][0].CellY, 400);
  EXPECT_EQ(grid[1][0].CellHeight, 300);  // as tall as the third image
  EXPECT_EQ(grid[0][1].CellX, 200);
  EXPECT_EQ(grid[1][1].CellWidth, 250);  // as wide as the second image
  EXPECT_EQ(grid[0][0].DrawY, 150);      // centred in its row
  EXPECT_EQ(grid[1][0].DrawX, 50);       // centred in its column
  EXPECT_EQ(grid[1][1].DrawWidth, 0);
}

TEST(PageSetup, SingleImageOnSecondPageIsCentredOnThePrintableArea) {
  // A lone image is centred on the area of all the grid's cells, 2 * 297 = 594 wide, not in its
  // own cell.
  PageGrid grid = GridWithImages(595, 842, 0, {2, 2}, {{100, 100}});
  PackAndAnchor(grid, 4);
  EXPECT_EQ(grid[0][0].DrawX, (594 - 100) / 2);
  EXPECT_EQ(grid[0][0].DrawY, (842 - 100) / 2);
}

TEST(PageSetup, PageNumberGeometry) {
  struct Case {
    int w, h, size, x, y;
  };
  // In every case X is half the width and Y the height less the font size less 10: 842 - 18 - 10 =
  // 814; the size stays 18 from A4 upwards.
  const Case cases[] = {{595, 842, 18, 297, 814}, {298, 421, 9, 149, 402},
                        {420, 595, 13, 210, 572}, {612, 792, 17, 306, 765},
                        {300, 300, 8, 150, 282},  {2380, 3368, 18, 1190, 3340}};
  for (const auto& c : cases) {
    const PageNumberPlacement p = PageNumberGeometry(c.w, c.h);
    EXPECT_EQ(p.FontSize, c.size) << c.h;
    EXPECT_EQ(p.X, c.x) << c.h;
    EXPECT_EQ(p.Y, c.y) << c.h;
  }
}

TEST(PageSetup, PageSizeRule) {
  struct Case {
    int size;
    bool hor;
    int w, h;
  };
  const int custom = PageSizeEntryCount() - 1;
  // Size 4 gives 595 x 842 and Hor swaps it; size 10 stays 792 x 1224 with Hor set; the custom
  // entry takes Width and Height as they stand.
  const Case cases[] = {{4, false, 595, 842},
                        {4, true, 842, 595},
                        {10, true, 792, 1224},
                        {custom, true, 400, 300},
                        {0, false, 2380, 3368}};
  for (const auto& c : cases) {
    ConversionSettings s;
    s.Size = c.size;
    s.Hor = c.hor;
    s.Width = 400;
    s.Height = 300;
    ApplyPageSizeRule(s);
    EXPECT_EQ(s.PageWidth, c.w) << c.size;
    EXPECT_EQ(s.PageHeight, c.h) << c.size;
  }
}

TEST(PageSetup, OwnSizeDisplay) {
  ConversionSettings s;
  s.Scale = 50;
  s.Margin = 1;
  // The image is scaled by Scale percent and the double margin added: 1000 * 50% + 57 = 557, 500 *
  // 50% + 57 = 307; a 90-degree turn swaps the sides.
  const Size2 upright = FirstImageSize(s, true, 1000, 500, 0);
  EXPECT_EQ(upright.Width, 557);
  EXPECT_EQ(upright.Height, 307);
  const Size2 turned = FirstImageSize(s, true, 1000, 500, 90);
  EXPECT_EQ(turned.Width, 307);
  EXPECT_EQ(turned.Height, 557);
  // Without an image the size is 1 x 1.
  const Size2 none = FirstImageSize(s, false, 0, 0, 0);
  EXPECT_EQ(none.Width, 1);
  EXPECT_EQ(none.Height, 1);
}

TEST(PageSetup, PixelReductionKeepsShareOfSurplus) {
  struct Case {
    int quality, w, h;
  };
  // The result keeps quality percent of the surplus over the fitted size: at 20, 595 + 0.2 * 2405
  // = 1076 and 397 + 0.2 * 1603 = 717.6, so 718; 100 keeps the source and 0 the fitted size.
  const Case cases[] = {{100, 3000, 2000}, {0, 595, 397}, {20, 1076, 718}};
  for (const auto& c : cases) {
    const Size2 size = ReducedPixelSize(3000, 2000, {595, 397}, c.quality);
    EXPECT_EQ(size.Width, c.w) << c.quality;
    EXPECT_EQ(size.Height, c.h) << c.quality;
  }
}

}  // namespace
}  // namespace pictavo

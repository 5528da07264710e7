/*
 * Lays out a document's first page for the preview. The page is scaled to fit 500 x 500 pixels and
 * split into equal preview cells, and each of the first rows x columns entries gets a draw
 * rectangle sized as the conversion would size it on the real page. The cells then go through the
 * conversion's own PackAndAnchor by way of a PageGrid, and a page number is placed when asked for.
 */
#include "convert/layout_preview.h"

#include <algorithm>
#include <cmath>

namespace pictavo {

namespace {

constexpr int kMaxSide = 500;
// Points per tenth of a centimetre: 1 / 2.54 inch * 72 / 10.
constexpr double kPointsPerTenth = 0.3937007874015748 * 7.2;

// Rounds to nearest with ties to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

Size2 DrawSize(const LayoutCell& cell, int width, int height) {
  // A zero-sized cell, or a frame of unknown size (0), draws nothing.
  if (cell.CellWidth <= 0 || cell.CellHeight <= 0 || width <= 0 || height <= 0) return {};
  // An image smaller than its cell keeps its own size on the page, one
  // pixel a point, reduced by the preview scale.
  if (width < cell.PageCellWidth && height < cell.PageCellHeight) {
    // Example: a 100-pixel preview cell standing for 200 points, with an image 150 wide, gives 75
    // pixels.
    return {RoundHalfEven(static_cast<double>(cell.CellWidth) * width / cell.PageCellWidth),
            RoundHalfEven(static_cast<double>(cell.CellHeight) * height / cell.PageCellHeight)};
  }
  // Otherwise the image is shrunk into the preview cell with its aspect kept.
  return FitSize(cell.CellWidth, cell.CellHeight, width, height);
}

// Packing and anchoring are the conversion's own, run on a page grid.
void PackCells(std::vector<std::vector<LayoutCell>>& cells, int anchor) {
  PageGrid grid(cells.size());
  for (size_t r = 0; r < cells.size(); ++r) {
    grid[r].resize(cells[r].size());
    for (size_t k = 0; k < cells[r].size(); ++k) {
      const LayoutCell& from = cells[r][k];
      PageCell& to = grid[r][k];
      to.CellX = from.CellX;
      to.CellY = from.CellY;
      to.CellWidth = from.CellWidth;
      to.CellHeight = from.CellHeight;
      to.DrawX = from.DrawX;
      to.DrawY = from.DrawY;
      to.DrawWidth = from.DrawWidth;
      to.DrawHeight = from.DrawHeight;
    }
  }
  // Only positions and cell sizes change there; draw sizes stay as they were, so they are not
  // copied back.
  PackAndAnchor(grid, anchor);
  for (size_t r = 0; r < cells.size(); ++r) {
    for (size_t k = 0; k < cells[r].size(); ++k) {
      const PageCell& from = grid[r][k];
      LayoutCell& to = cells[r][k];
      to.CellX = from.CellX;
      to.CellY = from.CellY;
      to.CellWidth = from.CellWidth;
      to.CellHeight = from.CellHeight;
      to.DrawX = from.DrawX;
      to.DrawY = from.DrawY;
    }
  }
}

}  // namespace

int PreviewWindowLeft(int screenRight, int mainLeft, int mainWidth) {
  constexpr int kRoom = 450;
  constexpr int kWindowWidth = 434;
  if (screenRight - mainLeft - mainWidth >= kRoom) return mainLeft + mainWidth;
  if (mainLeft >= kRoom) return mainLeft - kWindowWidth;
  return screenRight - kRoom;
}

int FirstPageEntryCount(const GridShape& grid, int entryCount) {
  // Rows or columns below 1 count as 1, and a negative count gives 0.
  const int perPage = std::max(grid.Rows, 1) * std::max(grid.Columns, 1);
  return std::clamp(entryCount, 0, perPage);
}

PreviewLayout ComputePreviewLayout(const LayoutPageInput& input,
                                   const std::vector<LayoutEntry>& entries) {
  PreviewLayout layout;
  const int pageWidth = input.PageWidth;
  const int pageHeight = input.PageHeight;
  if (pageWidth <= 0 || pageHeight <= 0) return layout;
  const int rows = std::max(input.Grid.Rows, 1);
  const int columns = std::max(input.Grid.Columns, 1);

  double s = 1;
  int width = pageWidth;
  int height = pageHeight;
  if (pageWidth > kMaxSide || pageHeight > kMaxSide) {
    // The smaller ratio keeps both sides within 500: A4 at 595 x 842 gives s = 500 / 842 and so a
    // 353 x 500 bitmap.
    s = std::min(static_cast<double>(kMaxSide) / pageWidth,
                 static_cast<double>(kMaxSide) / pageHeight);
    width = RoundHalfEven(pageWidth * s);
    height = RoundHalfEven(pageHeight * s);
  }
  layout.BitmapWidth = width;
  layout.BitmapHeight = height;
  layout.Scale = s;

  const double marginPoints = input.MarginTenths * kPointsPerTenth;
  const int m = RoundHalfEven(marginPoints * s);
  layout.Margin = m;
  // Integer division may leave a few pixels unused at the right and bottom.
  const int cw = (width - 2 * m) / columns;
  const int ch = (height - 2 * m) / rows;
  // Real page cells take twice the margin rounded once, in points, so that DrawSize can compare a
  // frame with the page's own cell size.
  const int twiceMargin = RoundHalfEven(2 * marginPoints);
  const int pageCellWidth = (pageWidth - twiceMargin) / columns;
  const int pageCellHeight = (pageHeight - twiceMargin) / rows;

  layout.Cells.assign(static_cast<size_t>(rows), std::vector<LayoutCell>(columns));
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < columns; ++k) {
      LayoutCell& cell = layout.Cells[r][k];
      cell.CellX = cell.DrawX = m + cw * k;
      cell.CellY = cell.DrawY = m + ch * r;
      cell.CellWidth = cw;
      cell.CellHeight = ch;
      cell.PageCellWidth = pageCellWidth;
      cell.PageCellHeight = pageCellHeight;
    }
  }

  const int shown = FirstPageEntryCount({rows, columns}, static_cast<int>(entries.size()));
  for (int i = 0; i < shown; ++i) {
    const LayoutEntry& entry = entries[static_cast<size_t>(i)];
    LayoutCell& cell = layout.Cells[i / columns][i % columns];
    const bool turned = entry.Angle == 90 || entry.Angle == 270;
    const Size2 draw =
        DrawSize(cell, turned ? entry.Height : entry.Width, turned ? entry.Width : entry.Height);
    cell.DrawWidth = draw.Width;
    cell.DrawHeight = draw.Height;
    // Centred in the cell before packing; cells past the last entry keep a draw size of 0.
    cell.DrawX = cell.CellX + (cw - draw.Width) / 2;
    cell.DrawY = cell.CellY + (ch - draw.Height) / 2;
    cell.Angle = entry.Angle;
    cell.ImageIndex = entry.ImageIndex;
  }

  PackCells(layout.Cells, input.Position);

  if (input.PageNumber) {
    // The size is clamped to 8..18, then scaled by preview width over page width and kept at 2
    // pixels or more; the text sits 10 pixels plus its size above the bottom edge.
    const int size = std::clamp(RoundHalfEven(height * 18.0 / 842), 8, 18);
    layout.Number.Shown = true;
    layout.Number.FontSize =
        std::max(2, RoundHalfEven(static_cast<double>(size) * width / pageWidth));
    layout.Number.X = width / 2;
    layout.Number.Y = height - 10 - layout.Number.FontSize;
  }
  return layout;
}

}  // namespace pictavo

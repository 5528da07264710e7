#pragma once

#include <string>
#include <vector>

#include "convert/page_setup.h"

namespace pictavo {

// The first page of the document in preview pixels: the page picture is at
// most 500 x 500 and the cells follow the conversion's grid, fit, packing
// and anchoring rules.

// The page setup as the preview reads it from the window.
struct LayoutPageInput {
  int PageWidth = 595;  // points
  int PageHeight = 842;
  int MarginTenths = 0;  // tenths of a centimetre
  GridShape Grid;
  int Position = 4;  // anchor index 0..8
  bool PageNumber = false;
};

// One list entry shown on the page. Width and Height are the frame's full
// size as stored in the file (0 when it cannot be read), before turning.
struct LayoutEntry {
  int ImageIndex = -1;  // the caller's key for the picture
  int Width = 0;
  int Height = 0;
  int Angle = 0;  // 0, 90, 180 or 270, counter-clockwise
};

struct LayoutCell {
  int ImageIndex = -1;  // -1: the cell holds no image
  int CellX = 0;        // preview pixels
  int CellY = 0;
  int CellWidth = 0;
  int CellHeight = 0;
  int PageCellWidth = 0;  // points, on the real page
  int PageCellHeight = 0;
  int DrawX = 0;  // preview pixels; a draw size of 0 draws nothing
  int DrawY = 0;
  int DrawWidth = 0;
  int DrawHeight = 0;
  int Angle = 0;
};

struct LayoutPageNumber {
  bool Shown = false;
  int FontSize = 0;  // pixels
  int X = 0;         // left edge of the text
  int Y = 0;         // top of the text's size box
};

struct PreviewLayout {
  int BitmapWidth = 0;
  int BitmapHeight = 0;
  double Scale = 1;                            // preview pixels per point
  int Margin = 0;                              // preview pixels
  std::vector<std::vector<LayoutCell>> Cells;  // rows of columns
  LayoutPageNumber Number;
};

// The number of entries the first page shows (rows x columns, at most count).
int FirstPageEntryCount(const GridShape& grid, int entryCount);

// The left edge of the preview window (434 wide): right of the main window
// when 450 pixels are free there, else left of it when it has 450 pixels
// to its left, else 450 pixels before the screen's right edge. Coordinates
// are on the screen, whose right edge is screenRight.
int PreviewWindowLeft(int screenRight, int mainLeft, int mainWidth);

// Lays out entries (in list order; only the first rows x columns are used).
PreviewLayout ComputePreviewLayout(const LayoutPageInput& input,
                                   const std::vector<LayoutEntry>& entries);

}  // namespace pictavo

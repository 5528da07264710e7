#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_settings.h"
#include "imaging/bitmap.h"
#include "pdf/original_image.h"

namespace pictavo {

// Page geometry in whole points, origin at the page's top-left corner.

struct PaperSize {
  const char* Name;
  int Width;  // portrait
  int Height;
};

// The paper entries of the page-size list, in list order. The list goes on
// with the own-size entry and the custom entry, so it has two more entries.
const std::vector<PaperSize>& PaperSizes();
int PageSizeEntryCount();
bool IsOwnSizeEntry(int index);  // the second-to-last entry
bool IsCustomEntry(int index);   // the last entry
bool IsPaperEntry(int index);

// The merge list's entry texts ("None", "1 x 2", ... "4 x 4").
const std::vector<std::string>& MergeEntries();
// The merge-list index of a rows x columns grid (1..4 each); -1 outside.
int MergeIndexFor(int rows, int columns);

int MarginPoints(double centimetres);
// Computed in one go, so not always 2 * MarginPoints.
int TwiceMarginPoints(double centimetres);

// False when the margins leave less than 50 points on the checked side.
bool MarginCheckPasses(const ConversionSettings& settings);

struct GridShape {
  int Rows = 1;
  int Columns = 1;
};
// Reads "R x C" or "R行C..."; text with neither separator gives 1 x 1.
GridShape ParseMergeGrid(const std::string& text);
// The grid of the settings' merge entry (1 x 1 for an index outside the list).
GridShape MergeGridOf(const ConversionSettings& settings);

// One slot of a page's grid.
struct PageCell {
  std::unique_ptr<pictavo::Bitmap> Bitmap = std::make_unique<pictavo::Bitmap>();
  int CellX = 0;
  int CellY = 0;
  int CellWidth = 0;
  int CellHeight = 0;
  int DrawX = 0;
  int DrawY = 0;
  int DrawWidth = 0;  // 0: the slot holds no image
  int DrawHeight = 0;
  // Original-data mode: the file's own data when they are embedded as they
  // stand (the bitmap stays empty), and the turn the drawing gives the image.
  std::unique_ptr<OriginalImage> Original;
  int DrawAngle = 0;
};

using PageGrid = std::vector<std::vector<PageCell>>;  // rows of columns

PageGrid MakePageGrid(int pageWidth, int pageHeight, int margin, GridShape shape);

// Shrinks w x h to fit the cell, keeping the aspect ratio; never enlarges.
Size2 FitSize(int cellWidth, int cellHeight, int width, int height);

// Packs rows and columns around their largest images, then shifts the used
// block inside the grid area by the anchor index.
void PackAndAnchor(PageGrid& grid, int anchor);

struct PageNumberPlacement {
  int FontSize = 0;
  int X = 0;
  int Y = 0;  // top of the text's size box
};
PageNumberPlacement PageNumberGeometry(int pageWidth, int pageHeight);

// Fills PageWidth and PageHeight for the selected page-size entry; the
// own-size entry and an index outside the list leave them unchanged.
void ApplyPageSizeRule(ConversionSettings& settings);

// The page size shown for the own-size entry: the first entry's frame of
// width x height at Scale percent plus twice the margin, turned when the
// angle is 90 or 270. With no entry (hasEntry false) it is 1 x 1.
Size2 FirstImageSize(const ConversionSettings& settings, bool hasEntry, int frameWidth,
                     int frameHeight, int angle);

// Pixel reduction: keeps quality percent of the surplus over the fitted size.
Size2 ReducedPixelSize(int bitmapWidth, int bitmapHeight, Size2 fitted, int quality);

}  // namespace pictavo

/*
 * Holds the page setup rules that the conversion and the preview share. These cover the paper and
 * merge lists, margins turned from centimetres into points, the grid a page is split into, how an
 * image fits a cell, and how a filled grid is packed and anchored. MakePageGrid gives equal cells,
 * callers size each draw with FitSize, and PackAndAnchor then shrinks rows and columns to what
 * they hold.
 */
#include "convert/page_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pictavo {

namespace {

// 1 / 2.54 in extended precision, so that rounding matches on every side.
constexpr long double kInchPerCentimetre = 0.3937007874015748L;

int RoundHalfEven(long double value) { return static_cast<int>(std::nearbyintl(value)); }

// Only spaces are trimmed; text that is all spaces gives an empty string.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// A whole decimal integer with optional sign; false for anything else.
bool ParseInteger(const std::string& text, int& value) {
  if (text.empty()) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  long long result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
    // Text past one billion is refused, which keeps the result within int.
    if (result > 1000000000) return false;
  }
  value = static_cast<int>(text[0] == '-' ? -result : result);
  return true;
}

}  // namespace

const std::vector<PaperSize>& PaperSizes() {
  static const std::vector<PaperSize> sizes = {
      {"A0", 2380, 3368},      {"A1", 1684, 2380},       {"A2", 1190, 1684},
      {"A3", 842, 1190},       {"A4", 595, 842},         {"A5", 421, 595},
      {"A6", 297, 421},        {"B5", 501, 709},         {"US Letter", 612, 792},
      {"US Legal", 612, 1008}, {"US Ledger", 1224, 792}, {"US Tabloid", 792, 1224},
  };
  return sizes;
}

// The twelve papers are followed by the own-size entry at index 12 and the custom entry at 13, for
// 14 entries in all.
int PageSizeEntryCount() { return static_cast<int>(PaperSizes().size()) + 2; }
bool IsOwnSizeEntry(int index) { return index == PageSizeEntryCount() - 2; }
bool IsCustomEntry(int index) { return index == PageSizeEntryCount() - 1; }
bool IsPaperEntry(int index) { return index >= 0 && index < PageSizeEntryCount() - 2; }

const std::vector<std::string>& MergeEntries() {
  static const std::vector<std::string> entries = [] {
    // Index 0 is None and 1 x 1 is left out, so the list has 16 entries.
    std::vector<std::string> list{"None"};
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c)
        if (r != 1 || c != 1) list.push_back(std::to_string(r) + " x " + std::to_string(c));
    return list;
  }();
  return entries;
}

int MergeIndexFor(int rows, int columns) {
  if (rows < 1 || rows > 4 || columns < 1 || columns > 4) return -1;
  // Follows the list order: 1 x 1 maps to 0, None, and 2 x 1 maps to (2 - 1) * 4 + 0 = 4.
  return (rows - 1) * 4 + (columns - 1);
}

int MarginPoints(double centimetres) {
  return RoundHalfEven(static_cast<long double>(centimetres) * kInchPerCentimetre * 72);
}

int TwiceMarginPoints(double centimetres) {
  // Rounded once after doubling: 1 cm gives round(56.69) = 57, where doubling MarginPoints(1) = 28
  // would give 56.
  return RoundHalfEven(static_cast<long double>(centimetres) * kInchPerCentimetre * 72 * 2);
}

bool MarginCheckPasses(const ConversionSettings& settings) {
  if (IsOwnSizeEntry(settings.Size)) return true;
  int side;
  // A listed paper is checked by its table width, whatever its orientation. At least 50 points
  // must be left after both margins: A4 with 1 cm gives 595 - 57 = 538, which passes.
  if (IsPaperEntry(settings.Size))
    side = PaperSizes()[static_cast<size_t>(settings.Size)].Width;
  else  // the custom entry, and a size outside the list checks what the fields show
    side = std::min(settings.PageWidth, settings.PageHeight);
  return side - TwiceMarginPoints(settings.Margin) >= 50;
}

GridShape ParseMergeGrid(const std::string& text) {
  GridShape shape;
  std::string separator = "\xE8\xA1\x8C";  // 行 in UTF-8
  size_t at = text.find(separator);
  // Without that separator the text is split at an x, as in the list's 4 x 3; None has neither and
  // gives the default shape.
  if (at == std::string::npos) {
    separator = "x";
    at = text.find(separator);
  }
  if (at == std::string::npos) return shape;
  int rows;
  if (ParseInteger(Trim(text.substr(0, at)), rows)) shape.Rows = rows;
  const std::string after = Trim(text.substr(at + separator.size()));
  // Only the first digit after the separator is read as the column count.
  if (!after.empty() && after[0] >= '0' && after[0] <= '9') shape.Columns = after[0] - '0';
  return shape;
}

GridShape MergeGridOf(const ConversionSettings& settings) {
  const auto& entries = MergeEntries();
  if (settings.Merge < 0 || settings.Merge >= static_cast<int>(entries.size())) return {};
  return ParseMergeGrid(entries[static_cast<size_t>(settings.Merge)]);
}

PageGrid MakePageGrid(int pageWidth, int pageHeight, int margin, GridShape shape) {
  const int cw = (pageWidth - 2 * margin) / shape.Columns;
  const int ch = (pageHeight - 2 * margin) / shape.Rows;
  PageGrid grid(static_cast<size_t>(shape.Rows));
  for (int r = 0; r < shape.Rows; ++r) {
    grid[r].resize(static_cast<size_t>(shape.Columns));
    for (int c = 0; c < shape.Columns; ++c) {
      PageCell& cell = grid[r][c];
      cell.CellX = cell.DrawX = margin + c * cw;
      cell.CellY = cell.DrawY = margin + r * ch;
      cell.CellWidth = cw;
      cell.CellHeight = ch;
    }
  }
  return grid;
}

Size2 FitSize(int cellWidth, int cellHeight, int width, int height) {
  if (cellWidth >= width && cellHeight >= height) return {width, height};
  const double widthRatio = static_cast<double>(cellWidth) / width;
  const double heightRatio = static_cast<double>(cellHeight) / height;
  // The smaller ratio wins, with ties taking width: a 1000 x 1000 image in a 500 x 400 cell scales
  // by 0.4 to 400 x 400.
  const double ratio = heightRatio < widthRatio ? heightRatio : widthRatio;
  return {RoundHalfEven(width * ratio), RoundHalfEven(height * ratio)};
}

void PackAndAnchor(PageGrid& grid, int anchor) {
  if (grid.empty() || grid[0].empty()) return;
  const size_t rows = grid.size();
  const size_t columns = grid[0].size();
  // The grid's full size and origin are taken here, before the loops below overwrite the cells.
  const int gw = static_cast<int>(columns) * grid[0][0].CellWidth;
  const int gh = static_cast<int>(rows) * grid[0][0].CellHeight;
  const int x0 = grid[0][0].CellX;
  const int y0 = grid[0][0].CellY;

  int y = y0;
  for (auto& row : grid) {
    int height = 0;
    // Each row becomes as tall as its tallest drawn image and each column as wide as its widest,
    // with draws centred in the shrunk cells; a row or column with nothing drawn collapses to 0.
    for (const auto& cell : row) height = std::max(height, cell.DrawHeight);
    for (auto& cell : row) {
      cell.CellY = y;
      cell.CellHeight = height;
      cell.DrawY = y + (height - cell.DrawHeight) / 2;
    }
    y += height;
  }
  int x = x0;
  for (size_t c = 0; c < columns; ++c) {
    int width = 0;
    for (const auto& row : grid) width = std::max(width, row[c].DrawWidth);
    for (auto& row : grid) {
      PageCell& cell = row[c];
      cell.CellX = x;
      cell.CellWidth = width;
      cell.DrawX = x + (width - cell.DrawWidth) / 2;
    }
    x += width;
  }

  const PageCell& last = grid[rows - 1][columns - 1];
  const int uw = last.CellX + last.CellWidth - x0;
  const int uh = last.CellY + last.CellHeight - y0;
  int dx, dy;
  // Anchors 0 to 8 read as a 3 x 3 grid: anchor % 3 picks left, centre or right, and anchor / 3
  // picks top, middle or bottom. Any other value falls to the right and bottom branches. Example:
  // gw 500, used width 300 and anchor 4 give dx = 100.
  if (anchor == 0 || anchor == 3 || anchor == 6)
    dx = 0;
  else if (anchor == 1 || anchor == 4 || anchor == 7)
    dx = (gw - uw) / 2;
  else
    dx = gw - uw;
  if (anchor == 0 || anchor == 1 || anchor == 2)
    dy = 0;
  else if (anchor == 3 || anchor == 4 || anchor == 5)
    dy = (gh - uh) / 2;
  else
    dy = gh - uh;
  for (auto& row : grid) {
    for (auto& cell : row) {
      cell.CellX += dx;
      cell.DrawX += dx;
      cell.CellY += dy;
      cell.DrawY += dy;
    }
  }
}

PageNumberPlacement PageNumberGeometry(int pageWidth, int pageHeight) {
  PageNumberPlacement placement;
  // The font is 18 on a page 842 points high and scales with the height, clamped to 8..18: a page
  // 595 high gives 12.7, so 13.
  placement.FontSize = std::clamp(RoundHalfEven(pageHeight * 18.0L / 842), 8, 18);
  placement.X = pageWidth / 2;
  placement.Y = pageHeight - 10 - placement.FontSize;
  return placement;
}

void ApplyPageSizeRule(ConversionSettings& settings) {
  if (IsCustomEntry(settings.Size)) {
    settings.PageWidth = settings.Width;
    settings.PageHeight = settings.Height;
  } else if (IsPaperEntry(settings.Size)) {
    const PaperSize& paper = PaperSizes()[static_cast<size_t>(settings.Size)];
    // Hor swaps the paper's sides, so A4 becomes 842 x 595.
    settings.PageWidth = settings.Hor ? paper.Height : paper.Width;
    settings.PageHeight = settings.Hor ? paper.Width : paper.Height;
  }
}

Size2 FirstImageSize(const ConversionSettings& settings, bool hasEntry, int frameWidth,
                     int frameHeight, int angle) {
  if (!hasEntry) return {1, 1};
  const int twice = TwiceMarginPoints(settings.Margin);
  // The frame is scaled by Scale percent and twice the margin is added; the sides swap for any
  // angle other than 0 or 180. Example: 1000 x 500 at 50 with a 1 cm margin gives 557 x 307, or
  // 307 x 557 when turned.
  Size2 size{twice + RoundHalfEven(static_cast<long long>(frameWidth) * settings.Scale / 100.0L),
             twice + RoundHalfEven(static_cast<long long>(frameHeight) * settings.Scale / 100.0L)};
  if (angle != 0 && angle != 180) std::swap(size.Width, size.Height);
  return size;
}

Size2 ReducedPixelSize(int bitmapWidth, int bitmapHeight, Size2 fitted, int quality) {
  // Keeps quality percent of the pixels beyond the fitted size: 3000 wide, fitted to 1000 at
  // quality 25, gives 1500.
  const long long surplusW = static_cast<long long>(bitmapWidth - fitted.Width) * quality;
  const long long surplusH = static_cast<long long>(bitmapHeight - fitted.Height) * quality;
  return {RoundHalfEven(surplusW / 100.0L + fitted.Width),
          RoundHalfEven(surplusH / 100.0L + fitted.Height)};
}

}  // namespace pictavo

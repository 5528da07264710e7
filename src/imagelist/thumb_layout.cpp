/*
 * Geometry of the thumbnail grid. ComputeGridLayout turns a view width and an entry count into a
 * GridLayout, and the other functions map between entry indexes and content coordinates through
 * it, so they all need the same layout. Thumbnail sizing, the rotation square, captions and the
 * drag auto-scroll rule sit beside it and share the cell constants.
 */
#include "imagelist/thumb_layout.h"

#include <algorithm>
#include <cmath>

namespace pictavo {

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

GridLayout ComputeGridLayout(int viewWidth, int count) {
  GridLayout layout;
  // Example: width 400 gives (400 - 6) / 86 = 4 columns. Room is 400 - 320 = 80 and the gap is
  // max(6, 80 / 5) = 16, so OriginX is 16 and PitchX is 96. A view narrower than one cell still
  // gets one column and the minimum gap.
  const int columns = (viewWidth - kThumbSpacing) / (kThumbWidth + kThumbSpacing);
  layout.Columns = std::max(1, columns);
  const int room = viewWidth - layout.Columns * kThumbWidth;
  const int gap = std::max(kThumbSpacing, room / (layout.Columns + 1));
  layout.OriginX = gap;
  layout.PitchX = kThumbWidth + gap;
  // Ceiling division: 10 entries in 4 columns make 3 rows, and ContentHeight is then 6 + 3 * 106 =
  // 324.
  layout.Rows = count <= 0 ? 0 : (count + layout.Columns - 1) / layout.Columns;
  layout.ContentHeight = layout.OriginY + layout.Rows * layout.PitchY;
  return layout;
}

Rect CellRect(const GridLayout& layout, int index) {
  const int left = layout.OriginX + (index % layout.Columns) * layout.PitchX;
  const int top = layout.OriginY + (index / layout.Columns) * layout.PitchY;
  return {left, top, left + kThumbWidth, top + kThumbHeight};
}

int EntryAtPoint(const GridLayout& layout, int count, int x, int y) {
  const int dx = x - layout.OriginX, dy = y - layout.OriginY;
  if (dx < 0 || dy < 0) return -1;
  const int column = dx / layout.PitchX, row = dy / layout.PitchY;
  if (column >= layout.Columns) return -1;
  // Points in the gap to the right of or below a cell hit nothing: with PitchX 96, dx 94 is past
  // the 80-pixel cell.
  if (dx % layout.PitchX >= kThumbWidth || dy % layout.PitchY >= kThumbHeight) return -1;
  const int index = column + row * layout.Columns;
  return index < count ? index : -1;
}

int InsertionIndexAtPoint(const GridLayout& layout, int count, int x, int y) {
  // Unlike EntryAtPoint, gaps count as part of the cell to their left and above. Capping column at
  // Columns makes a point right of the last column the slot after its row: row 1 of 4 columns
  // gives 8.
  int column = (x - layout.OriginX) / layout.PitchX;
  const int row = (y - layout.OriginY) / layout.PitchY;
  column = std::min(column, layout.Columns);
  return std::clamp(column + row * layout.Columns, 0, std::max(count, 0));
}

IndexRange VisibleEntries(const GridLayout& layout, int count, int top, int height) {
  IndexRange range;
  if (count <= 0 || height <= 0) return range;
  // Rows come from the band's first and last pixel: top 0 and height 300 give rows 0 to (299 - 6)
  // / 106 = 2, so entries 0 to min(count - 1, 11).
  const int firstRow = std::max(0, (top - layout.OriginY) / layout.PitchY);
  const int lastRow = std::max(0, (top + height - 1 - layout.OriginY) / layout.PitchY);
  range.First = firstRow * layout.Columns;
  range.Last = std::min(count - 1, (lastRow + 1) * layout.Columns - 1);
  if (range.First >= count) range = IndexRange{};
  return range;
}

Rect ThumbnailImageRect(int w, int h) {
  const int area = kThumbImageSize;
  if (w <= 0 || h <= 0) return {0, 0, kThumbWidth, area};
  if (w < kThumbWidth && h < area) {
    const int left = RoundHalfEven((kThumbWidth - w) / 2.0);
    const int top = RoundHalfEven((area - h) / 2.0);
    return {left, top, left + w, top + h};
  }
  const ThumbSize fit = ThumbnailStoreSize(w, h);
  const int left = (kThumbWidth - fit.Width) / 2;
  const int top = (area - fit.Height) / 2;
  return {left, top, left + fit.Width, top + fit.Height};
}

ThumbSize ThumbnailStoreSize(int w, int h) {
  const int area = kThumbImageSize;
  if (w <= 0 || h <= 0) return {};
  if (w <= kThumbWidth && h <= area) return {w, h};
  // One scale for both sides keeps the proportions: 800 x 400 scales by 0.1 to 80 x 40. A 10000 x
  // 10 strip would round its height to 0, so the clamp keeps it at 1.
  const double scale = std::min(double(kThumbWidth) / w, double(area) / h);
  return {std::clamp(RoundHalfEven(w * scale), 1, kThumbWidth),
          std::clamp(RoundHalfEven(h * scale), 1, area)};
}

Rect RotationSquare(const Rect& image) {
  const int w = image.Width(), h = image.Height();
  if (h > w) {
    const int left = image.left - (h - w) / 2;
    return {left, image.top, left + h, image.top + h};
  }
  const int top = image.top - (w - h) / 2;
  return {image.left, top, image.left + w, top + w};
}

std::string ThumbCaption(const ImageListItem& item) {
  const std::string& key = item.SortKey;
  // Drops the four padded frame digits of the sort key. FrameAngle 2090 with key "scan.tif0002"
  // gives "2 - scan.tif", while frame 0 gets no prefix.
  std::string name = key.size() >= 4 ? key.substr(0, key.size() - 4) : std::string();
  if (item.FrameAngle >= 1000) name = std::to_string(item.FrameAngle / 1000) + " - " + name;
  return name;
}

int AutoScrollDirection(int y, int height) {
  if (y < 0 || y >= height) return 0;
  if (y < kAutoScrollMargin) return -1;
  if (y >= height - kAutoScrollMargin) return 1;
  return 0;
}

}  // namespace pictavo

#pragma once

#include <cstdint>
#include <string>

#include "imagelist/image_list_item.h"
#include "imaging/bitmap.h"

namespace pictavo {

// Cell geometry of the thumbnail grid: an 80 x 80 image area over a
// 20-pixel caption band, cells 6 pixels apart.
inline constexpr int kThumbWidth = 80;
inline constexpr int kThumbHeight = 100;
inline constexpr int kCaptionBand = 20;
inline constexpr int kThumbImageSize = kThumbHeight - kCaptionBand;
inline constexpr int kThumbSpacing = 6;
inline constexpr int kSelectionWidth = 3;
inline constexpr uint32_t kSelectionColor = 12222210;  // 0x00BBGGRR

// Where the cells of a grid of `count` entries sit in a view `viewWidth`
// pixels wide, in content coordinates (the scroll offset not applied).
// Columns follow the width; the room left over is spread evenly between
// and around them.
struct GridLayout {
  int Columns = 1;
  int Rows = 0;
  int OriginX = kThumbSpacing;
  int OriginY = kThumbSpacing;
  int PitchX = kThumbWidth + kThumbSpacing;
  int PitchY = kThumbHeight + kThumbSpacing;
  int ContentHeight = 0;
};

GridLayout ComputeGridLayout(int viewWidth, int count);

// The cell of entry i (80 x 100).
Rect CellRect(const GridLayout& layout, int index);

// The entry whose cell holds the content point, or -1.
int EntryAtPoint(const GridLayout& layout, int count, int x, int y);

// Where a drop at the content point puts the dragged block: column and row by
// integer division by the pitch, a point right of the last column counting as
// the end of its row; limited to 0..count.
int InsertionIndexAtPoint(const GridLayout& layout, int count, int x, int y);

// The entries whose rows meet the band [top, top + height) of the content.
struct IndexRange {
  int First = 0;
  int Last = -1;  // inclusive; Last < First when empty
};
IndexRange VisibleEntries(const GridLayout& layout, int count, int top, int height);

// The rectangle, relative to the cell, that a thumbnail of w x h takes in
// the image area: unscaled and centred (halves to even) when it is narrower
// and lower than the area, else fitted with its proportions and centred.
Rect ThumbnailImageRect(int w, int h);

// The size a frame of w x h is kept at as a thumbnail: itself when it fits
// the image area, else reduced to fit it with its proportions (at least 1).
struct ThumbSize {
  int Width = 0;
  int Height = 0;
};
ThumbSize ThumbnailStoreSize(int w, int h);

// The square that is turned for an entry drawn at `image`: centred on it and
// as wide as its longer side.
Rect RotationSquare(const Rect& image);

// The text under the thumbnail: the file name, or "<frame> - <file name>"
// for a frame of a multi-frame file.
std::string ThumbCaption(const ImageListItem& item);

// While dragging: -1 to scroll a row up, +1 down, 0 not at all, for a
// pointer at y in a view `height` pixels high.
int AutoScrollDirection(int y, int height);
inline constexpr int kAutoScrollMargin = 30;
inline constexpr int kAutoScrollIntervalMs = 250;
inline constexpr int kDragThreshold = 10;

// Real to integer with halves going to the even neighbour.
int RoundHalfEven(double value);

}  // namespace pictavo

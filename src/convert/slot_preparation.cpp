/*
 * Prepares a slot's loaded image for drawing. It works out the box drawn in points and how many
 * pixels to keep, then turns, resamples and flattens the slot's bitmap. In original-data mode it
 * only sets the box and the angle and leaves the pixels alone. MakeSlotEmpty is the common exit
 * for a slot without room or a failed step. KeepsEveryPixel applies the same SizesInSlot rule to
 * predict whether PrepareSlot would resample.
 */
#include "convert/slot_preparation.h"

#include <algorithm>

#include "pdf/original_image.h"

namespace pictavo {

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
}  // namespace

SlotSizes SizesInSlot(int cellWidth, int cellHeight, int width, int height, int quality) {
  Size2 fitted = FitSize(cellWidth, cellHeight, width, height);
  // A very thin image must not vanish into a box of no size.
  fitted.Width = std::max(fitted.Width, 1);
  fitted.Height = std::max(fitted.Height, 1);
  // An image that fits without shrinking is drawn and kept at its own size. Otherwise
  // ReducedPixelSize picks the kept pixels from quality.
  if (fitted.Width == width && fitted.Height == height) return {fitted, fitted};
  return {fitted, ReducedPixelSize(width, height, fitted, quality)};
}

void MakeSlotEmpty(PageCell& cell) {
  cell.Bitmap->Clear();
  cell.Original.reset();
  cell.DrawAngle = 0;
  // An emptied slot's draw position returns to the cell corner, and a width of 0 marks it as
  // holding no image.
  cell.DrawX = cell.CellX;
  cell.DrawY = cell.CellY;
  cell.DrawWidth = cell.DrawHeight = 0;
}

const char* PrepareSlot(PageCell& cell, int angle, int quality, Size2 stored, CancelToken cancel,
                        int threads) {
  Bitmap& bitmap = *cell.Bitmap;
  // Cancellation throws, Done gives null, and any other status empties the slot and names the step
  // that failed.
  auto ended = [&cell](BitmapStatus status, const char* step) -> const char* {
    if (status == BitmapStatus::Cancelled) throw OperationCancelled();
    if (status == BitmapStatus::Done) return nullptr;
    MakeSlotEmpty(cell);
    return step;
  };
  if (angle != 0) {
    if (const char* failed = ended(bitmap.Rotate(angle, kWhite), "turning the image"))
      return failed;
  }
  // A positive stored size means the frame came smaller than stored. It is turned to match the
  // rotated bitmap, so stored 4000x3000 at 90 degrees gives 3000x4000.
  const bool reduced = stored.Width > 0 && stored.Height > 0;
  const Size2 whole = reduced ? Turned(stored, angle == 90 || angle == 270)
                              : Size2{bitmap.Width(), bitmap.Height()};
  // A slot without room (margins of half the page or more) shows nothing.
  if (cell.CellWidth <= 0 || cell.CellHeight <= 0 || whole.Width <= 0 || whole.Height <= 0 ||
      bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    MakeSlotEmpty(cell);
    return nullptr;
  }
  const SlotSizes sizes =
      SizesInSlot(cell.CellWidth, cell.CellHeight, whole.Width, whole.Height, quality);
  cell.DrawWidth = sizes.Drawn.Width;
  cell.DrawHeight = sizes.Drawn.Height;
  // Resamples only when the kept size differs from the bitmap's current size.
  if (sizes.Kept.Width != bitmap.Width() || sizes.Kept.Height != bitmap.Height()) {
    const BitmapStatus status = bitmap.Resample(sizes.Kept.Width, sizes.Kept.Height, false, false,
                                                ResampleFilter::rfLanczos3, cancel, threads);
    if (const char* failed = ended(status, "resampling the image")) return failed;
  }
  // Alpha is flattened onto the same white that fills the corners of a turn.
  if (bitmap.HasAlpha()) bitmap.FlattenAlpha(true, kWhite);
  return nullptr;
}

bool KeepsEveryPixel(const PageCell& cell, int width, int height, int quality) {
  // Any side of 0 or less answers false, as PrepareSlot would leave that slot empty.
  if (cell.CellWidth <= 0 || cell.CellHeight <= 0 || width <= 0 || height <= 0) return false;
  const Size2 kept = SizesInSlot(cell.CellWidth, cell.CellHeight, width, height, quality).Kept;
  return kept.Width == width && kept.Height == height;
}

void PrepareLosslessSlot(PageCell& cell, int angle) {
  const bool sideways = angle == 90 || angle == 270;
  // When original data are present the bitmap stays empty, so the size comes from the original.
  const int width = cell.Original ? cell.Original->Width : cell.Bitmap->Width();
  const int height = cell.Original ? cell.Original->Height : cell.Bitmap->Height();
  if (cell.CellWidth <= 0 || cell.CellHeight <= 0 || width <= 0 || height <= 0) {
    MakeSlotEmpty(cell);
    return;
  }
  // A sideways turn swaps the sides before fitting: 3000x2000 at 90 degrees fits as 2000x3000, so
  // a 200x300 cell gives 200x300.
  Size2 fitted = FitSize(cell.CellWidth, cell.CellHeight, sideways ? height : width,
                         sideways ? width : height);
  cell.DrawWidth = std::max(fitted.Width, 1);
  cell.DrawHeight = std::max(fitted.Height, 1);
  cell.DrawAngle = angle;
}

}  // namespace pictavo

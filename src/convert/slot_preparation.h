#pragma once

#include "base/cancel_token.h"
#include "convert/page_setup.h"
#include "imaging/bitmap.h"

namespace pictavo {

// The box an image of width x height is drawn in (points) and the pixels
// kept of it, as it stands on the page.
struct SlotSizes {
  Size2 Drawn;
  Size2 Kept;
};
SlotSizes SizesInSlot(int cellWidth, int cellHeight, int width, int height, int quality);

inline Size2 Turned(Size2 size, bool sideways) {
  return sideways ? Size2{size.Height, size.Width} : size;
}

void MakeSlotEmpty(PageCell& cell);

// Turns, fits, reduces and flattens the loaded bitmap of a slot; a frame
// that came smaller than stored is fitted and reduced by its stored size
// (stored, before the turn). Returns what ran out of memory, or null; the
// slot is then empty. threads: at most this many resample (0: the pool's).
// Throws OperationCancelled when cancel is set.
const char* PrepareSlot(PageCell& cell, int angle, int quality, Size2 stored, CancelToken cancel,
                        int threads);

// Whether PrepareSlot would leave an unturned image of this size as it is.
bool KeepsEveryPixel(const PageCell& cell, int width, int height, int quality);

// Original-data mode: the whole image, fitted into the slot as it will look
// after its turn, which the drawing makes.
void PrepareLosslessSlot(PageCell& cell, int angle);

}  // namespace pictavo

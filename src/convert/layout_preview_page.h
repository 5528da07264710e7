#pragma once

#include "convert/layout_preview.h"
#include "convert/preview_image_cache.h"
#include "imaging/bitmap.h"

namespace pictavo {

// Paints the laid-out first page into page (pf24RGB, the layout's bitmap
// size): white, then every cell's cached image, turned by its angle on a
// white background, drawn into its draw rectangle with Lanczos 3. Cells
// without an image, with a pending or unreadable one, or with a draw size
// of 0 stay white. The page number is left to the caller, who has fonts.
void DrawPreviewPage(const PreviewLayout& layout, const PreviewImageCache& cache, Bitmap& page);

}  // namespace pictavo

#pragma once

#include <atomic>
#include <string>

#include "imaging/bitmap.h"

namespace pictavo {

struct ThumbnailRead {
  bool Ok = false;
  bool Cancelled = false;  // stopped by the cancel flag: says nothing of the file
  int FrameWidth = 0;      // the frame's own size, as stored in the file
  int FrameHeight = 0;
};

// Reads one frame for the thumbnail grid into thumbnail as pf24RGB on white:
// JPEG and JPEG 2000 decode at the smallest scale that still covers the
// image area, camera raw at half size; the frame is kept as it is when it
// fits the area, else reduced to fit it. Never throws for a bad or missing
// file; it is then not Ok. cancel, when given and set by another thread,
// stops the read.
ThumbnailRead ReadThumbnail(const std::string& path, int frame, Bitmap& thumbnail,
                            const std::atomic<bool>* cancel = nullptr);

}  // namespace pictavo

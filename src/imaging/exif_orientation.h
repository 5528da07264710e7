#pragma once

#include <string>

#include "imaging/bitmap.h"
#include "imaging/byte_view.h"

namespace pictavo {

// The EXIF Orientation (1 to 8) stored with a frame of a JPEG, TIFF or WebP
// file; 1 when there is none or it is out of range. HEIF files and camera
// raws give 1: their decoders already turn the image by the container's own
// rotation and mirror, and turning it again by the EXIF copy would be wrong.
// Reads only the headers. Never throws.
int StoredOrientation(const std::string& path, int frame);

// The Orientation tag of image directory `directory` of a TIFF-structured
// block (the file itself, or the payload of an Exif block after "Exif\0\0").
int TiffOrientation(ByteView tiff, int directory);

// Turns and mirrors bitmap and its alpha channel so that an image stored
// with that orientation shows upright. Values outside 2 to 8 change nothing.
// Out of memory: false and the bitmap as it was.
bool ApplyOrientation(Bitmap& bitmap, int orientation);

}  // namespace pictavo

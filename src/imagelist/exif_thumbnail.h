#pragma once

#include <cstdint>
#include <vector>

#include "imaging/readers/format_reader.h"

namespace pictavo {

// The JPEG thumbnail a camera embeds in a JPEG file's Exif block (the second
// image directory's JPEGInterchangeFormat), or nothing when there is none or
// any offset leaves the block.
std::vector<uint8_t> ExifThumbnail(ByteView jpegFile);

}  // namespace pictavo

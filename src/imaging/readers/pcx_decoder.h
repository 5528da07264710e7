#pragma once

#include "imaging/readers/format_reader.h"

namespace pictavo {

// Decodes one PCX page. With a null bitmap only the header is checked.
bool DecodePcxPage(ByteView file, Bitmap* bitmap, ImageParams* params, uint64_t maxPixels);

}  // namespace pictavo

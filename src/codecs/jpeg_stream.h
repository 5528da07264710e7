#pragma once

#include "codecs/byte_sink.h"
#include "codecs/progress_record.h"
#include "imaging/bitmap.h"
#include "imaging/image_params.h"

namespace pictavo {

// Writes bitmap as a complete baseline JPEG/JFIF file, configured from the
// JPEG fields of params. Sets progress.Abort and stops (no end marker) when
// the sink takes fewer bytes than offered; an empty bitmap sets it and writes
// nothing; a set progress.Cancel stops it alike between rows. A library
// failure sets progress.Abort and throws Error with the
// library's message. The bitmap is left as it was: alpha flattening and
// conversion to pf24RGB happen on a copy.
void WriteJpegStream(ByteSink& out, Bitmap& bitmap, const ImageParams& params,
                     ProgressRecord& progress);

}  // namespace pictavo

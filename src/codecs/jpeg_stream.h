#pragma once

#include "codecs/byte_sink.h"
#include "codecs/progress_record.h"
#include "imaging/bitmap.h"
#include "imaging/image_params.h"

namespace pictavo {

// Writes bitmap as a complete JPEG file. Sets progress.Abort when the sink
// takes fewer bytes than offered or the library fails; the bitmap is left as
// it was.
void WriteJpegStream(ByteSink& out, Bitmap& bitmap, const ImageParams& params,
                     ProgressRecord& progress);

}  // namespace pictavo

#pragma once

#include "imaging/byte_source.h"
#include "imaging/readers/format_reader.h"

namespace pictavo {

// Frame size from the fixed headers of single-frame formats, read through
// the source; FrameCount 0 when the header is not there.
FrameProbe ProbePngHeader(ByteSource& source);
FrameProbe ProbeJpegHeader(ByteSource& source);

}  // namespace pictavo

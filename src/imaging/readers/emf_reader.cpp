#include "imaging/readers/format_reader.h"

namespace pictavo {

// No packaged library renders enhanced metafiles to pixels well enough here,
// so EMF files fail to load like any unsupported variant.
std::unique_ptr<FormatReader> MakeEmfReader() { return nullptr; }

}  // namespace pictavo

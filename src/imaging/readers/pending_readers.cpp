#include "imaging/readers/format_reader.h"

// Formats whose decoders are not built yet read nothing.
namespace pictavo {

std::unique_ptr<FormatReader> MakeEmfReader() { return nullptr; }

}  // namespace pictavo

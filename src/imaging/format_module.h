#pragma once

// The readers of the rarely used formats (DICOM, metafiles, camera raw,
// JPEG XR, HEIF) need libraries that cost more to load at every start than
// most conversions take. They live in a module of their own that is opened
// on the first use of one of those formats. Builds that run the decoders in
// their own process (sanitizers, fuzzing) link them in directly instead.

#include <memory>
#include <string>

#include "imaging/format_table.h"

namespace pictavo {

// Whether the format's reader is one of the module's (in every build).
bool ReadsInModule(FormatId id);

// Whether this build keeps those readers in the module rather than linking
// them in.
bool FormatsLoadOnDemand();

// A reader from the module, opening it on first use; null when the module
// cannot be found or opened, or the format is not one of its own.
std::unique_ptr<FormatReader> MakeModuleReader(FormatId id);

// The module's file: beside the running program, where it is installed
// relative to the program, or where this build made it. Empty when none of
// them exists.
std::string FormatModulePath();

}  // namespace pictavo

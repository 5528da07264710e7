#pragma once

#include <optional>

#include "pdf/pdf_builder.h"

namespace pictavo {

// SOURCE_DATE_EPOCH as reproducible-build tools set it: whole seconds since
// 1970-01-01 in UTC, decimal digits only. Anything else (empty, a sign,
// other characters, past the year 9999) reads as not set.
std::optional<PdfDate> ParseSourceDateEpoch(const char* value);

// The variable of this process's environment, parsed.
std::optional<PdfDate> SourceDateEpochFromEnvironment();

}  // namespace pictavo

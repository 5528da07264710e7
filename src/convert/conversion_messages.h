#pragma once

#include <string>

#include "convert/conversion_result.h"

namespace pictavo {

// The conversion's texts, in one place. The window shows its language pack's
// text where MessageKey names one and these English texts otherwise.

// Key of the "Messages" section of a language pack for a failure, or null
// when the packs have no text for it.
const char* MessageKey(ConversionFailure failure);

// "could not read scan.tif (frame 2): damaged file: <detail>".
std::string DescribeUnreadable(const UnreadableEntry& entry);

// "scan.tif (frame 2)": the entry's file, and its frame in a file of several.
std::string EndedEarlyName(const EndedEarlyEntry& entry);

// "scan.tif (frame 2): the file ends early; the missing part is left white".
std::string DescribeEndedEarly(const EndedEarlyEntry& entry);

// One line saying why nothing was written to output, naming the file
// concerned and the reason; empty for a result without failure.
std::string DescribeFailure(const ConversionResult& result, const std::string& output);

}  // namespace pictavo

#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "convert/conversion_settings.h"

namespace pictavo {

// A command line that cannot be run as given; the message names the problem.
class UsageError : public Error {
 public:
  using Error::Error;
};

enum class InputOrder : int8_t { AsGiven, Ascending, Descending };

struct CommandLine {
  ConversionSettings Settings;  // page size already applied to PageWidth/Height
  std::vector<std::string> Inputs;
  std::string Output;
  InputOrder Order = InputOrder::AsGiven;
  int Rotate = 0;  // counter-clockwise, for every entry
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
};

// Parses the arguments after the program name. Throws UsageError for an
// unknown option, a missing or malformed value, or a value out of range.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace pictavo

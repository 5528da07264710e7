#include "convert/conversion_messages.h"

namespace pictavo {

const char* MessageKey(ConversionFailure failure) {
  switch (failure) {
    case ConversionFailure::EmptyList:
      return "MS_Tip4";
    case ConversionFailure::MarginTooLarge:
      return "MS_Tip8";
    case ConversionFailure::DestinationUnusable:
    case ConversionFailure::TemporaryFileFailed:
    case ConversionFailure::SaveFailed:
    case ConversionFailure::OutOfMemory:
      return "MS_Tip5";
    case ConversionFailure::None:
    case ConversionFailure::OutputIsInput:
    case ConversionFailure::NothingReadable:
    case ConversionFailure::Cancelled:
      break;
  }
  return nullptr;
}

std::string DescribeUnreadable(const UnreadableEntry& entry) {
  std::string text = "could not read " + entry.Path;
  if (entry.Frame >= 0) text += " (frame " + std::to_string(entry.Frame) + ")";
  text += ": ";
  text += ReadFailureText(entry.Reason);
  if (!entry.Detail.empty()) text += ": " + entry.Detail;
  return text;
}

std::string EndedEarlyName(const EndedEarlyEntry& entry) {
  std::string text = entry.Path;
  if (entry.Frame >= 0) text += " (frame " + std::to_string(entry.Frame) + ")";
  return text;
}

std::string DescribeEndedEarly(const EndedEarlyEntry& entry) {
  return EndedEarlyName(entry) + ": the file ends early; the missing part is left white";
}

std::string DescribeFailure(const ConversionResult& result, const std::string& output) {
  const std::string detail = result.Detail.empty() ? std::string() : ": " + result.Detail;
  switch (result.Failure) {
    case ConversionFailure::None:
      return {};
    case ConversionFailure::EmptyList:
      return "no images to convert";
    case ConversionFailure::MarginTooLarge:
      return "the margins are too large: less than 50 points of the page remain";
    case ConversionFailure::OutputIsInput:
      return "the output file " + output + " is one of the input images";
    case ConversionFailure::DestinationUnusable:
      return "cannot write " + output + detail;
    case ConversionFailure::NothingReadable:
      return "none of the images could be read; " + output + " was not written";
    case ConversionFailure::TemporaryFileFailed:
      return result.Detail.empty() ? "cannot use the temporary folder" : result.Detail;
    case ConversionFailure::SaveFailed:
      return "cannot write " + output + detail;
    case ConversionFailure::OutOfMemory:
      return "out of memory; " + output + " was not written";
    case ConversionFailure::Cancelled:
      return "cancelled; " + output + " was not written";
  }
  return "conversion failed";
}

}  // namespace pictavo

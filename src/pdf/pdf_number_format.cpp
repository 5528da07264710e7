#include "pdf/pdf_number_format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pictavo {

namespace {

// Adds one unit in the last place of a run of decimal digits (no sign, no point).
void IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string FormatInt(int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FormatFixed2(double value) {
  if (!std::isfinite(value)) return "0.00";
  const bool negative = std::signbit(value);
  // The shortest form that reads back as the same double, so 0.285 rounds
  // like the text a person would see rather than its binary neighbour.
  char buffer[400];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
  if (result.ec != std::errc()) return "0.00";
  std::string text(buffer, result.ptr);
  std::string whole = text;
  std::string fraction;
  if (size_t dot = text.find('.'); dot != std::string::npos) {
    whole = text.substr(0, dot);
    fraction = text.substr(dot + 1);
  }
  const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
  fraction.resize(2, '0');
  std::string digits = whole + fraction;
  if (roundUp) IncrementDigits(digits);
  std::string out = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  if (negative && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

std::string FormatReal(double value) {
  if (std::isfinite(value) && std::trunc(value) == value) {
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (value < 0) text.insert(text.begin(), '-');
    return text;
  }
  return FormatFixed2(value);
}

}  // namespace pictavo

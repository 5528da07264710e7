#pragma once

#include <cstdint>
#include <string>

namespace pictavo {

// Every number that goes into a PDF passes through these, so the output never
// depends on the process locale.

// Decimal integer, minus sign for negatives.
std::string FormatInt(int64_t value);

// Fixed point with exactly two decimals, rounded half away from zero on the
// shortest decimal form of the value; never "-0.00". Non-finite values give
// "0.00" because PDF has no way to write them.
std::string FormatFixed2(double value);

// A whole value as an integer, anything else as FormatFixed2.
std::string FormatReal(double value);

}  // namespace pictavo

#pragma once

#include <string>

namespace pictavo {

struct TextExtent {
  double width;   // points
  double height;  // points: one line's height
};

// Measures UTF-8 text as set in a standard font at a whole-point character
// height. Widths come from built-in advance tables of the Helvetica, Times
// and Courier families (ASCII; other characters count as an average glyph);
// a line is 1.15 em high, the usual ascender plus descender plus gap.
TextExtent MeasureStandardText(const std::string& fontName, int pointSize, const std::string& text);

}  // namespace pictavo

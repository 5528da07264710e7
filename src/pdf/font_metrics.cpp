/*
 * Measures text in the standard PDF fonts without any font file. MeasureStandardText decodes the
 * UTF-8 to code points, adds up each one's advance from AdvanceOf in thousandths of an em, and
 * scales the sum by the point size. AdvanceOf chooses by name prefix: Courier gives a fixed 600,
 * names starting with Times use kTimes, and any other name falls back to kHelvetica.
 */
#include "pdf/font_metrics.h"

#include "pdf/pdf_text_encoding.h"

namespace pictavo {

namespace {

// Advance widths in 1/1000 em for the characters 0x20..0x7E.
constexpr short kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

constexpr short kTimes[95] = {
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278, 500, 500, 500,
    500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444, 921, 722, 667, 667, 722, 611,
    556, 722, 722, 333, 389, 722, 611, 889, 722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722,
    722, 611, 333, 278, 333, 469, 500, 333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500,
    278, 778, 500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541};

int AdvanceOf(const std::string& fontName, char32_t cp) {
  // rfind with position 0 is a prefix test, so "Courier-Bold" matches as well.
  if (fontName.rfind("Courier", 0) == 0) return 600;
  const short* table = fontName.rfind("Times", 0) == 0 ? kTimes : kHelvetica;
  if (cp >= 0x20 && cp <= 0x7E) return table[cp - 0x20];
  if (cp < 0x20) return 0;
  // Characters past 0x7E take the width of 'n', while control characters below 0x20 take none.
  return table['n' - 0x20];
}

}  // namespace

TextExtent MeasureStandardText(const std::string& fontName, int pointSize,
                               const std::string& text) {
  long total = 0;
  for (char32_t cp : DecodeUtf8(text)) total += AdvanceOf(fontName, cp);
  // For example, "Hi" in Courier at 10 points is 2 * 600 * 10 / 1000 = 12 points wide and 11.5
  // points high.
  return TextExtent{static_cast<double>(total) * pointSize / 1000.0, pointSize * 1.15};
}

}  // namespace pictavo

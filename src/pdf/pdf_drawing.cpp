/*
 * Turns text, text boxes, polylines, ellipses and outline shapes into content-stream operators for
 * the current page. Each drawing call builds one operator string between a save and a restore of
 * the graphics state, so colours, widths and transforms do not leak into later drawings. The
 * string is then appended to the current page's content. Fonts are reduced to the standard Type1
 * set and registered once each as resources F0, F1 and so on, in the order they are first used.
 * Opacity goes through named graphics states returned by FillAlphaState and StrokeAlphaState.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "base/error.h"
#include "pdf/font_metrics.h"
#include "pdf/pdf_builder.h"
#include "pdf/pdf_number_format.h"
#include "pdf/pdf_operators.h"
#include "pdf/pdf_text_encoding.h"
#include "pdf/shape_outline.h"

namespace pictavo {

// The fourteen standard Type1 font names; FontIndex accepts only these, matched exactly.
const std::array<const char*, 14> StandardFontNames = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string StandardFontFor(const PdfFont& font) {
  const std::string face = Upper(font.Name);
  // Bold adds 2 and italic adds 1, so bold italic gives index 3.
  const int style = (font.Bold ? 2 : 0) + (font.Italic ? 1 : 0);
  // Indexed by style: neither, italic, bold, bold and italic.
  static const char* const kTimes[] = {"Times-Roman", "Times-Italic", "Times-Bold",
                                       "Times-BoldItalic"};
  static const char* const kCourier[] = {"Courier", "Courier-Oblique", "Courier-Bold",
                                         "Courier-BoldOblique"};
  static const char* const kHelvetica[] = {"Helvetica", "Helvetica-Oblique", "Helvetica-Bold",
                                           "Helvetica-BoldOblique"};
  // Checked in this order: a face containing ROMAN maps to Times, SYMBOL to Symbol (without
  // style), COURIER to Courier, and anything else to Helvetica. For example, "Times New Roman"
  // bold maps to Times-Bold.
  if (face.find("ROMAN") != std::string::npos) return kTimes[style];
  if (face.find("SYMBOL") != std::string::npos) return "Symbol";
  if (face.find("COURIER") != std::string::npos) return kCourier[style];
  return kHelvetica[style];
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string Join(const std::string& a, const std::string& b) {
  return (!a.empty() && !b.empty()) ? a + " " + b : a + b;
}

}  // namespace

// Returns the resource index of fontName, registering it on first use. Names already registered
// match regardless of case; new names must match a standard font exactly. For example, "Helvetica"
// then "Courier" give 0 and 1, a later "courier" gives 1, and "Arial" gives 0.
int32_t PdfBuilder::FontIndex(const std::string& fontName) {
  for (size_t i = 0; i < m_fonts.size(); ++i) {
    if (SameIgnoringCase(m_fonts[i], fontName)) return static_cast<int32_t>(i);
  }
  auto standard = std::find_if(StandardFontNames.begin(), StandardFontNames.end(),
                               [&](const char* name) { return fontName == name; });
  if (standard == StandardFontNames.end()) {
    // An unknown name falls back to F0 once any font exists.
    if (!m_fonts.empty()) return 0;
    // F0 must exist for the text to show at all; the first standard font
    // stands in.
    standard = StandardFontNames.begin();
  }
  const std::string name = *standard;
  const int32_t index = static_cast<int32_t>(m_fonts.size());
  m_fonts.push_back(name);
  auto resource = std::make_unique<PdfDictionaryObject>();
  resource->Add("Type", MakeName("Font"));
  resource->Add("Subtype", MakeName("Type1"));
  resource->Add("BaseFont", MakeName(name));
  resource->Add("Encoding", MakeName("WinAnsiEncoding"));
  // The key F plus the index is what pdfops::Text refers to, so m_fonts and the Font dictionary
  // must grow together.
  ResourceDictionary("Font").Add("F" + FormatInt(index), std::move(resource));
  return index;
}

void PdfBuilder::AddText(const std::string& text, const std::string& fontName, double x, double y,
                         double size, double angle, uint32_t fillColor, double fillOpacity,
                         uint32_t strokeColor, double strokeOpacity, uint8_t renderMode,
                         double lineWidth) {
  RequirePage();
  const int32_t font = FontIndex(fontName);
  // y is the top of the text in top-down coordinates; adding size moves it to the baseline before
  // FlipY.
  const double baseline = FlipY(y + size);
  std::string ops;
  pdfops::SaveState(ops);
  // Translating before rotating makes the text turn about its baseline start.
  pdfops::Translate(ops, x, baseline);
  pdfops::Rotate(ops, angle);
  pdfops::FillColor(ops, fillColor);
  pdfops::GraphicsState(ops, FillAlphaState(fillOpacity));
  pdfops::StrokeColor(ops, strokeColor);
  pdfops::GraphicsState(ops, StrokeAlphaState(strokeOpacity));
  pdfops::LineWidth(ops, lineWidth);
  pdfops::Text(ops, font, size, renderMode, Utf8ToWinAnsi(text));
  pdfops::RestoreState(ops);
  AppendToContent(m_currentPage, ops);
}

void PdfBuilder::AddTextWithFont(const std::string& text, const PdfFont& font, double x, double y,
                                 double size, double angle, double opacity) {
  // Uses the font colour for both fill and stroke, render mode 0 and a line width of 1.
  AddText(text, StandardFontFor(font), x, y, size, angle, font.Color, opacity, font.Color, opacity,
          0, 1);
}

void PdfBuilder::AddTextBox(const Rect& box, const std::string& text, double fontSize,
                            const PdfFont& font, double angle, double opacity) {
  RequirePage();
  const std::string fontName = StandardFontFor(font);
  // Measurement takes a whole point size, while drawing still uses the unrounded fontSize.
  const int pointSize = static_cast<int>(std::nearbyint(fontSize));
  auto measure = [&](const std::string& s) { return MeasureStandardText(fontName, pointSize, s); };

  double lineTop = box.top;
  double lineHeight = 0;
  // False once a line would pass the bottom; nothing more is drawn then.
  auto emit = [&](const std::string& s) {
    // Only unrotated text stops at the bottom edge; rotated text is never cut off.
    if (lineTop + lineHeight > box.bottom && angle == 0) return false;
    // Blank lines draw nothing but still advance lineTop, so an empty line from "\n\n" leaves a
    // gap.
    if (!IsBlank(s)) AddTextWithFont(s, font, box.left, lineTop, fontSize, angle, opacity);
    lineTop += lineHeight;
    return true;
  };

  // The appended space makes the last iteration a break character, which flushes the final word.
  const std::vector<char32_t> chars = DecodeUtf8(text + " ");
  std::string line;
  std::string word;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == ' ' || c == '\r' || c == '\n') {
      // Measures the line with the pending word plus one extra "X" as a margin. lineHeight follows
      // the latest measurement.
      const TextExtent extent = measure(Join(line, word) + "X");
      lineHeight = extent.height;
      // Example: in a box 0 to 100 wide, with line "hello" and word "world", a width of 110 emits
      // "hello" and starts a new line with "world".
      if (c == '\n' || box.left + extent.width >= box.right) {
        if (!emit(line)) return;
        line = word;
      } else {
        line = Join(line, word);
      }
      word.clear();
      // On the final break the remaining line is emitted even if it fits.
      if (i + 1 == chars.size() && !line.empty()) {
        if (!emit(line)) return;
      }
    } else {
      const std::string character = EncodeUtf8(c);
      if (!word.empty()) {
        const TextExtent extent = measure(word + character);
        lineHeight = extent.height;
        // A word that alone reaches the right edge is split here: the pending line goes out first,
        // then the word fragment on its own line.
        if (box.left + extent.width >= box.right) {
          if (!line.empty()) {
            if (!emit(line)) return;
            line.clear();
          }
          if (!emit(word)) return;
          word.clear();
        }
      }
      word += character;
    }
  }
}

void PdfBuilder::AddPolyline(const std::vector<PdfPoint>& points, uint32_t strokeColor,
                             double lineWidth, double strokeOpacity, uint8_t lineCap, bool filled,
                             uint32_t fillColor, double fillOpacity) {
  RequirePage();
  // An empty point list throws before anything is appended.
  if (points.empty()) throw std::invalid_argument("PdfBuilder::AddPolyline: no points");
  // Works on a copy so the caller's points keep their top-down y values.
  std::vector<PdfPoint> flipped = points;
  for (PdfPoint& p : flipped) p.y = FlipY(p.y);
  // Without a stroke colour or width, the stroke is kept but made fully transparent.
  if (strokeColor == kPdfNoColor || lineWidth == 0) strokeOpacity = 0;
  if (fillColor == kPdfNoColor) filled = false;

  std::string ops;
  pdfops::SaveState(ops);
  pdfops::StrokeColor(ops, strokeColor);
  pdfops::GraphicsState(ops, StrokeAlphaState(strokeOpacity));
  pdfops::LineWidth(ops, lineWidth);
  pdfops::PolylinePath(ops, flipped);
  pdfops::LineCap(ops, lineCap);
  if (filled) {
    pdfops::FillColor(ops, fillColor);
    pdfops::GraphicsState(ops, FillAlphaState(fillOpacity));
    // The path is closed only when filled; an unfilled polyline stays open.
    pdfops::ClosePath(ops);
    pdfops::FillAndStroke(ops);
  } else {
    pdfops::Stroke(ops);
  }
  pdfops::RestoreState(ops);
  AppendToContent(m_currentPage, ops);
}

void PdfBuilder::AddPolyline(const PdfIntPoint* points, size_t count, uint32_t strokeColor,
                             double lineWidth, double strokeOpacity, uint8_t lineCap, bool filled,
                             uint32_t fillColor, double fillOpacity) {
  std::vector<PdfPoint> converted;
  converted.reserve(count);
  for (size_t i = 0; i < count; ++i)
    converted.push_back({double(points[i].x), double(points[i].y)});
  AddPolyline(converted, strokeColor, lineWidth, strokeOpacity, lineCap, filled, fillColor,
              fillOpacity);
}

void PdfBuilder::AddEllipse(uint32_t strokeColor, bool filled, double x1, double y1, double x2,
                            double y2, double lineWidth, double strokeOpacity, uint32_t fillColor,
                            double fillOpacity) {
  RequirePage();
  y1 = FlipY(y1);
  y2 = FlipY(y2);
  if (strokeColor == kPdfNoColor || lineWidth == 0) strokeOpacity = 0;
  if (fillColor == kPdfNoColor) filled = false;

  // The standard Bézier factor for approximating a quarter ellipse with one cubic curve.
  constexpr double kKappa = 0.552284749831;
  // The absolute value makes the corners usable in either order, which matters since FlipY may
  // reverse y1 and y2. For example, x1 = 0 and x2 = 100 give kx of about 27.61 and cx = 50.
  const double kx = std::fabs(x2 - x1) * kKappa / 2;
  const double ky = std::fabs(y2 - y1) * kKappa / 2;
  const double cx = (x1 + x2) / 2;
  const double cy = (y1 + y2) / 2;

  std::string ops;
  pdfops::SaveState(ops);
  pdfops::StrokeColor(ops, strokeColor);
  pdfops::GraphicsState(ops, StrokeAlphaState(strokeOpacity));
  pdfops::LineWidth(ops, lineWidth);
  // Starts at the left middle and draws one cubic per quadrant back to the start.
  pdfops::MoveTo(ops, x1, cy);
  pdfops::CurveTo(ops, x1, cy + ky, cx - kx, y1, cx, y1);
  pdfops::CurveTo(ops, cx + kx, y1, x2, cy + ky, x2, cy);
  pdfops::CurveTo(ops, x2, cy - ky, cx + kx, y2, cx, y2);
  pdfops::CurveTo(ops, cx - kx, y2, x1, cy - ky, x1, cy);
  if (filled) {
    pdfops::FillColor(ops, fillColor);
    pdfops::GraphicsState(ops, FillAlphaState(fillOpacity));
    pdfops::FillAndStroke(ops);
  } else {
    pdfops::Stroke(ops);
  }
  pdfops::RestoreState(ops);
  AppendToContent(m_currentPage, ops);
}

bool PdfBuilder::AddShape(uint8_t kind, int32_t extra, double x1, double y1, double x2, double y2,
                          uint32_t strokeColor, double lineWidth, double strokeOpacity, bool filled,
                          uint32_t fillColor, double fillOpacity) {
  RequirePage();
  if (kind == 0) {
    AddEllipse(strokeColor, filled, x1, y1, x2, y2, lineWidth, strokeOpacity, fillColor,
               fillOpacity);
    return true;
  }
  try {
    // The outline generator takes whole numbers, so corners, width and height are rounded to the
    // nearest integer.
    auto whole = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
    const std::vector<PdfIntPoint> outline = GenerateShapeOutline(
        kind, extra, whole(x1), whole(y1), whole(x2 - x1), whole(y2 - y1), 1000);
    AddPolyline(outline.data(), outline.size(), strokeColor, lineWidth, strokeOpacity, 0, filled,
                fillColor, fillOpacity);
  } catch (const Error&) {
    return false;
  }
  return true;
}

}  // namespace pictavo

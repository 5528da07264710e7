/*
 * Turns drawing steps into PDF content-stream operator text appended to a caller's string, with
 * colours resolved from 0x00BBGGRR values or system-colour indices. Each writer appends one
 * independent operator or a short group, so the caller chooses the order and must pair SaveState
 * with RestoreState itself. Numbers go through the shared two-decimal formatter, and colour
 * components are scaled from 0..255 to 0..1 before formatting.
 */
#include "pdf/pdf_operators.h"

#include <cmath>
#include <iterator>

#include "pdf/pdf_builder.h"
#include "pdf/pdf_number_format.h"
#include "pdf/pdf_text_encoding.h"

namespace pictavo {

namespace {

// The classic Windows defaults for COLOR_SCROLLBAR (0) .. COLOR_MENUBAR (30),
// as 0x00BBGGRR; there is no desktop to ask on this platform.
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

// Each 0..255 component is divided by 255 before formatting, so 255 becomes 1 and 0 stays 0, in
// red, green, blue order as the rg and RG operators expect.
std::string ColorText(uint32_t color) {
  RgbColor rgb = ResolveColor(color);
  return FormatFixed2(rgb.red / 255.0) + " " + FormatFixed2(rgb.green / 255.0) + " " +
         FormatFixed2(rgb.blue / 255.0);
}

std::string Pair(double x, double y) { return FormatFixed2(x) + " " + FormatFixed2(y); }

}  // namespace

// Byte order is red in the low byte: 0x00332211 gives red 0x11, green 0x22, blue 0x33. Any top
// byte other than the system flag is ignored.
RgbColor ResolveColor(uint32_t color) {
  if (color & 0x80000000u) {
    const uint32_t index = color & 0xFF;
    // An index past the table's end, such as 0x80000040, falls back to 0, which resolves to all
    // components zero.
    color = index < std::size(kSystemColors) ? kSystemColors[index] : 0;
  }
  return RgbColor{static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
                  static_cast<uint8_t>((color >> 16) & 0xFF)};
}

namespace pdfops {

void SaveState(std::string& ops) { ops += "\nq"; }
void RestoreState(std::string& ops) { ops += "\nQ"; }

void Translate(std::string& ops, double x, double y) {
  ops += "\n1. 0. 0. 1. " + Pair(x, y) + " cm";
}

void Scale(std::string& ops, double sx, double sy) {
  ops += "\n" + FormatFixed2(sx) + " 0. 0. " + FormatFixed2(sy) + " 0. 0. cm";
}

void Rotate(std::string& ops, double angle) {
  if (angle == 0) return;
  // Degrees become radians, and the matrix c s -s c rotates counter-clockwise; 90 degrees gives c
  // about 0 and s equal to 1.
  const double a = angle * 3.14159265358979323846 / 180;
  const double c = std::cos(a);
  const double s = std::sin(a);
  ops += "\n" + Pair(c, s) + " " + Pair(-s, c) + " 0 0 cm";
}

void FillColor(std::string& ops, uint32_t color) { ops += "\n" + ColorText(color) + " rg"; }
void StrokeColor(std::string& ops, uint32_t color) { ops += "\n" + ColorText(color) + " RG"; }
void GraphicsState(std::string& ops, const std::string& name) { ops += "\n/" + name + " gs"; }
void LineWidth(std::string& ops, double width) { ops += "\n" + FormatFixed2(width) + " w"; }
void LineCap(std::string& ops, int cap) { ops += "\n" + FormatInt(cap) + " J"; }
void MoveTo(std::string& ops, double x, double y) { ops += "\n" + Pair(x, y) + " m"; }

// The first point opens the path with m and every later one adds an l, all on one line separated
// by spaces. An empty vector writes nothing, and a single point is only a move.
void PolylinePath(std::string& ops, const std::vector<PdfPoint>& points) {
  for (size_t i = 0; i < points.size(); ++i) {
    ops += (i == 0 ? "\n" : "") + Pair(points[i].x, points[i].y) + (i == 0 ? " m " : " l ");
  }
}

void CurveTo(std::string& ops, double x1, double y1, double x2, double y2, double x3, double y3) {
  ops += "\n" + Pair(x1, y1) + " " + Pair(x2, y2) + " " + Pair(x3, y3) + " c";
}

void ClosePath(std::string& ops) { ops += "\nh"; }
void Stroke(std::string& ops) { ops += "\nS"; }
void FillAndStroke(std::string& ops) { ops += "\nB"; }

// The string is wrapped in BT and ET, so no text state carries over to the next call; the font is
// selected by the resource name F followed by fontIndex.
void Text(std::string& ops, int fontIndex, double size, int renderMode, const std::string& text) {
  ops += "\nBT\n/F" + FormatInt(fontIndex) + " " + FormatFixed2(size) + " Tf\n" +
         FormatInt(renderMode) + " Tr\n(" + EscapeString(text) + ") Tj\nET";
}

void DrawImage(std::string& ops, const std::string& name) { ops += "\n/" + name + " Do"; }

}  // namespace pdfops
}  // namespace pictavo

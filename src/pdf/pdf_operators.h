#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictavo {

struct PdfPoint;

// Content-stream operator writers. Each appends one operator, starting with
// a line feed, to ops; numbers have two decimals.
namespace pdfops {

void SaveState(std::string& ops);
void RestoreState(std::string& ops);
void Translate(std::string& ops, double x, double y);
void Scale(std::string& ops, double sx, double sy);
// Writes nothing for an angle of exactly 0 (degrees, counter-clockwise).
void Rotate(std::string& ops, double angle);
void FillColor(std::string& ops, uint32_t color);
void StrokeColor(std::string& ops, uint32_t color);
void GraphicsState(std::string& ops, const std::string& name);
void LineWidth(std::string& ops, double width);
void LineCap(std::string& ops, int cap);
void MoveTo(std::string& ops, double x, double y);
void PolylinePath(std::string& ops, const std::vector<PdfPoint>& points);
void CurveTo(std::string& ops, double x1, double y1, double x2, double y2, double x3, double y3);
void ClosePath(std::string& ops);
void Stroke(std::string& ops);
void FillAndStroke(std::string& ops);
// text: bytes in the font's encoding, escaped here.
void Text(std::string& ops, int fontIndex, double size, int renderMode, const std::string& text);
void DrawImage(std::string& ops, const std::string& name);

}  // namespace pdfops

struct RgbColor {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// Resolves system colours (top bit set, index in the low byte) to the
// default Windows palette; other values are 0x00BBGGRR.
RgbColor ResolveColor(uint32_t color);

}  // namespace pictavo

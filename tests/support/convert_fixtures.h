#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pictavo::test {

// Source images for conversion tests, written with the codec libraries.
// BilevelKeyed carries a tRNS chunk that makes white transparent.
enum class PngKind { Bilevel, BilevelKeyed, Rgb, Rgba, GrayAlpha };
// A solid image of colour 0xRRGGBB (bilevel: black); alpha, where there is
// one, is `alpha` everywhere.
void WritePng(const std::string& path, int width, int height, PngKind kind, uint32_t rgb,
              uint8_t alpha = 255);
// A smooth colour gradient.
void WriteJpeg(const std::string& path, int width, int height, int quality = 85);
// One page per size, each a solid gray.
void WriteTiffPages(const std::string& path, const std::vector<std::pair<int, int>>& sizes);

// What a written PDF shows, read back from its uncompressed page content.
struct PdfImagePlacement {
  double X = 0, Y = 0;  // top-left corner, top-down page coordinates
  double Width = 0, Height = 0;
  std::string Name;
};
struct PdfTextPlacement {
  double X = 0, Y = 0;  // the translation of the text's state, bottom-up
  double Size = 0;
  std::string Font;
  std::string Text;
};
struct PdfPage {
  int Width = 0, Height = 0;
  std::vector<PdfImagePlacement> Images;
  std::vector<PdfTextPlacement> Texts;
};
struct PdfImage {
  int Width = 0, Height = 0;
  std::string Filter;  // "" when uncompressed
  std::string ColorSpace;
  int BitsPerComponent = 0;
  bool HasSMask = false;
};
struct PdfLayout {
  std::vector<PdfPage> Pages;
  std::map<std::string, PdfImage> Images;  // by resource name
  std::string Info;                        // the Info dictionary's text
};
// Throws std::runtime_error when the file is not a PDF this writer made.
PdfLayout ReadPdfLayout(const std::string& path);

// An RGB raster of one rendered page (pdftoppm at 72 dpi: one pixel a point).
struct RenderedPage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
  uint32_t At(int x, int y) const;  // 0xRRGGBB
};
// Empty Width when pdftoppm is not available or fails.
RenderedPage RenderPage(const std::string& pdfPath, int pageNumber);

}  // namespace pictavo::test

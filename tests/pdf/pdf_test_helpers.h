#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "pdf/pdf_builder.h"

namespace pictavo::test {

// Fixed /ID and date for byte-for-byte comparisons.
inline const char kTestId[] = "0123456789abcdef0123456789abcdef";
inline const PdfDate kTestDate{2024, 1, 31, 23, 59, 59};

// Runs "qpdf --check" and a full decode/rewrite; both must exit 0. Reports
// failures through gtest and returns whether both passed.
bool QpdfAccepts(const std::string& pdfPath);

// Saves to path with the fixed ID/date and checks the file with qpdf.
void SaveAndCheck(PdfBuilder& builder, const std::string& path);

// The file as text, with the builder fixed for golden comparisons.
std::string SaveToText(PdfBuilder& builder, const std::string& title = "");

// An image extracted by pdfimages -png: 1 (gray) or 3 (RGB) bytes a pixel.
struct DecodedImage {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
};
std::vector<DecodedImage> ExtractImages(const std::string& pdfPath, const std::string& folder);

// Test bitmaps with a pattern that changes across every row and column.
void FillOneBit(Bitmap& bitmap, int width, int height);
void FillColor(Bitmap& bitmap, int width, int height, bool smooth);
void AddAlphaRamp(Bitmap& bitmap);

// The bitmap as the decoders should show it: gray 0/255 or RGB.
DecodedImage Expected(const Bitmap& bitmap);
DecodedImage ExpectedAlpha(const Bitmap& bitmap);
// A colour bitmap with alpha as it looks drawn onto white.
DecodedImage FlattenedOnWhite(const Bitmap& bitmap);
double Psnr(const DecodedImage& a, const DecodedImage& b);

// The content stream data of page n (1-based object numbering is not
// assumed): the bytes between "stream\n" and "\nendstream" of object number.
std::string ObjectText(const std::string& pdf, int number);

}  // namespace pictavo::test

/*
 * Helpers for the PDF tests: saving a builder with a fixed ID and date, checking files with qpdf,
 * extracting images with pdfimages and decoding the PNGs with libpng, generating test bitmaps, and
 * building the pixels a decoder should return. External tools run through RunCommand, and their
 * failures are reported with non-fatal gtest expectations, so a test keeps going and its later
 * assertions still fire. Expected, ExpectedAlpha and FlattenedOnWhite produce DecodedImage values
 * in the layout ReadPng returns, so results can be compared byte for byte or with Psnr.
 */
#include "pdf_test_helpers.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "pdf/pdf_output.h"
#include "support/test_support.h"

namespace pictavo::test {

bool QpdfAccepts(const std::string& pdfPath) {
  // Both qpdf runs happen even if the check fails; the uncompressed rewrite forces every stream to
  // be decoded, and its output file is deleted afterwards.
  CommandResult check = RunCommand("qpdf --check " + ShellQuote(pdfPath));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string rewritten = pdfPath + ".decoded.pdf";
  CommandResult decode = RunCommand("qpdf --decode-level=all --stream-data=uncompress " +
                                    ShellQuote(pdfPath) + " " + ShellQuote(rewritten));
  EXPECT_EQ(decode.exitCode, 0) << decode.output;
  std::filesystem::remove(rewritten);
  return check.exitCode == 0 && decode.exitCode == 0;
}

void SaveAndCheck(PdfBuilder& builder, const std::string& path) {
  // The fixed ID and date make repeated saves of the same content byte-identical; the result of
  // QpdfAccepts is not needed because it already records failures.
  builder.SetDeterministicForTests(kTestId, kTestDate);
  builder.SaveToFile(path, "Title", "Author", "", "", "pictavo tests", "", PdfDate{});
  QpdfAccepts(path);
}

std::string SaveToText(PdfBuilder& builder, const std::string& title) {
  builder.SetDeterministicForTests(kTestId, kTestDate);
  PdfMemoryOutput out;
  builder.SaveToStream(out, title, "", "", "", "", "", PdfDate{});
  return out.Text();
}

namespace {

DecodedImage ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  DecodedImage result;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path;
    return result;
  }
  const bool gray = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  // Asking for plain GRAY or RGB makes libpng return 1 or 3 bytes a pixel, matching the channels
  // value set below.
  image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.channels = gray ? 1 : 3;
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use the packed row size, so pixels holds width*channels bytes
  // per row with no padding.
  if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
  }
  return result;
}

}  // namespace

std::vector<DecodedImage> ExtractImages(const std::string& pdfPath, const std::string& folder) {
  const std::string prefix = folder + "/img";
  CommandResult run =
      RunCommand("pdfimages -png " + ShellQuote(pdfPath) + " " + ShellQuote(prefix));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Only files with the img- prefix count; sorting by name keeps pdfimages' numbered order, and
    // each file is removed after reading so the folder can be reused.
    if (name.rfind("img-", 0) == 0) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  std::vector<DecodedImage> images;
  for (const auto& file : files) {
    images.push_back(ReadPng(file));
    std::filesystem::remove(file);
  }
  return images;
}

void FillOneBit(Bitmap& bitmap, int width, int height) {
  ASSERT_TRUE(bitmap.Allocate(width, height, PixelFormat::pf1g));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.Row(y);
    std::fill(row, row + bitmap.RowLength(), 0);
    for (int x = 0; x < width; ++x) {
      const bool white = ((x / 3 + y / 2) % 3 != 0) ^ (x == y);
      // Bits are packed most significant first and a set bit means white; x=10 sets mask 0x20 in
      // byte 1. XOR with the x==y diagonal makes neighbouring rows differ.
      if (white) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
}

void FillColor(Bitmap& bitmap, int width, int height, bool smooth) {
  ASSERT_TRUE(bitmap.Allocate(width, height, PixelFormat::pf24RGB));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < width; ++x) {
      if (smooth) {
        row[3 * x] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
        row[3 * x + 1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
        row[3 * x + 2] = static_cast<uint8_t>(128 + (x - y) / 4);
      } else {
        row[3 * x] = static_cast<uint8_t>(x * 7 + y);
        row[3 * x + 1] = static_cast<uint8_t>(y * 13 + 5);
        row[3 * x + 2] = static_cast<uint8_t>(x ^ y);
      }
    }
  }
}

void AddAlphaRamp(Bitmap& bitmap) {
  Bitmap& alpha = bitmap.AlphaChannel();
  for (int y = 0; y < alpha.Height(); ++y) {
    for (int x = 0; x < alpha.Width(); ++x) {
      alpha.Row(y)[x] = static_cast<uint8_t>((x * 11 + y * 3) % 256);
    }
  }
}

DecodedImage Expected(const Bitmap& bitmap) {
  DecodedImage out;
  out.width = bitmap.Width();
  out.height = bitmap.Height();
  const bool oneBit = bitmap.GetPixelFormat() == PixelFormat::pf1g;
  out.channels = oneBit ? 1 : 3;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (oneBit) {
        out.pixels.push_back((row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0);
      } else {
        // Each pixel's three bytes come out in reverse order, so the bitmap stores them opposite
        // to the R,G,B order of the decoded PNG.
        out.pixels.push_back(row[3 * x + 2]);
        out.pixels.push_back(row[3 * x + 1]);
        out.pixels.push_back(row[3 * x]);
      }
    }
  }
  return out;
}

DecodedImage ExpectedAlpha(const Bitmap& bitmap) {
  const Bitmap& alpha = *bitmap.AlphaChannelIfAny();
  DecodedImage out{alpha.Width(), alpha.Height(), 1, {}};
  for (int y = 0; y < alpha.Height(); ++y) {
    out.pixels.insert(out.pixels.end(), alpha.Row(y), alpha.Row(y) + alpha.Width());
  }
  return out;
}

DecodedImage FlattenedOnWhite(const Bitmap& bitmap) {
  DecodedImage out = Expected(bitmap);
  const DecodedImage alpha = ExpectedAlpha(bitmap);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    // One alpha byte serves all three channel bytes of its pixel; blending toward white, channel 0
    // with alpha 128 gives 255 - 255*128/256 = 128.
    const int a = alpha.pixels[i / 3];
    out.pixels[i] = static_cast<uint8_t>(255 - (255 - out.pixels[i]) * a / 256);
  }
  return out;
}

double Psnr(const DecodedImage& a, const DecodedImage& b) {
  // A size mismatch or an empty image scores 0, which fails any PSNR threshold.
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    sum += d * d;
  }
  // Identical images score 99 instead of infinity; a mean squared error of 1 gives about 48.1 dB.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / a.pixels.size()));
}

std::string ObjectText(const std::string& pdf, int number) {
  // The leading newline anchors the number at the start of a line, so "1 0 obj" is not found
  // inside "11 0 obj"; an absent object gives an empty string.
  const std::string head = "\n" + std::to_string(number) + " 0 obj\n";
  size_t start = pdf.find(head);
  if (start == std::string::npos) return "";
  start += head.size();
  size_t end = pdf.find("\nendobj\n", start);
  return pdf.substr(start, end - start);
}

}  // namespace pictavo::test

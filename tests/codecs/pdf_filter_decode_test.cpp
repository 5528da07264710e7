// The encoders' output as PDF readers see it: each stream is put into a
// minimal one-page PDF with the filter and decode parameters the PDF writer
// uses, rendered by the installed readers at four device pixels per image
// pixel (so that no reader's rounding at the edges matters), and the centre of
// each image pixel compared with the source bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codecs/ccitt_encoder.h"
#include "codecs/flate_encoder.h"
#include "codecs/lzw_encoder.h"
#include "codecs/run_length_encoder.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

struct Picture {
  int width;
  int height;
  std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, 1 = white
  size_t RowBytes() const { return (static_cast<size_t>(width) + 7) / 8; }
  const uint8_t* Row(int y) const { return bits.data() + RowBytes() * y; }
  // Bits are most significant first within each byte, so pixel x is bit 7 - x % 8 of byte x / 8.
  bool White(int x, int y) const { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

Picture MakePicture(int width, int height, unsigned seed) {
  Picture picture{width, height, {}};
  // Starts all white; black pixels clear their bit, and the padding bits past width stay 1.
  picture.bits.assign(picture.RowBytes() * height, 0xFF);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool white;
      // The top third is noise, with about one pixel in three black.
      if (y < height / 3)
        white = (random() % 3) != 0;  // noise
      else if (y < 2 * height / 3)
        white = ((x / (3 + y % 5)) % 2) == 0;  // moving edges
      else
        white = x < 2570 ? (x % 1000 < 990) : (y % 2 == 0);  // long runs
      if (!white) picture.bits[picture.RowBytes() * y + x / 8] &= ~(0x80 >> (x % 8));
    }
  return picture;
}

struct Stream {
  std::string filterEntries;  // Filter and DecodeParms
  std::vector<uint8_t> data;
};

Stream Fax(const Picture& picture, bool g4) {
  MemorySink sink;
  FaxEncodeState state;
  bool abort = false;
  // Both encoders share one signature, so one call path serves G4 and G3 2D.
  auto encode = g4 ? FaxEncodeG4 : FaxEncodeG32D;
  for (int y = 0; y < picture.height; ++y)
    encode(picture.Row(y), picture.width, sink, 1, abort, state);
  // A null, zero-width call ends the stream.
  encode(nullptr, 0, sink, 1, abort, state);
  // Under the PDF filter, /K -1 selects pure two-dimensional coding and /K 1 mixed one- and
  // two-dimensional coding; Columns and Rows must match the encoded picture.
  const std::string parms = "/DecodeParms << /K " + std::string(g4 ? "-1" : "1") +
                            " /BlackIs1 true /Columns " + std::to_string(picture.width) +
                            " /Rows " + std::to_string(picture.height) +
                            " /EndOfLine false /Uncompressed true /EncodedByteAlign false"
                            " /EndOfBlock false >>";
  return {"/Filter /CCITTFaxDecode " + parms, sink.Bytes()};
}

Stream Lzw(const Picture& picture) {
  MemorySink sink;
  LzwStatePtr state;
  for (int y = 0; y < picture.height; ++y)
    LzwEncode(picture.Row(y), picture.RowBytes(), sink, state);
  LzwEncode(nullptr, 0, sink, state);
  // There is no EarlyChange entry, so readers use the default of 1.
  return {"/Filter /LZWDecode", sink.Bytes()};
}

Stream Flate(const Picture& picture, PngPredictor predictor) {
  MemorySink sink;
  // The predictor works on whole bytes, since one-bit gray has fewer than eight bits per pixel, so
  // the left neighbour is the previous byte.
  FlateEncoder encoder(sink, picture.RowBytes(), 1, predictor);
  for (int y = 0; y < picture.height; ++y) encoder.WriteRow(picture.Row(y));
  encoder.Finish();
  // Colors, BitsPerComponent and Columns let the reader work out the same row length, (width + 7)
  // / 8 bytes, that the encoder was given.
  return {"/Filter /FlateDecode /DecodeParms << /Predictor " +
              std::to_string(PdfPredictorValue(predictor)) +
              " /Colors 1 /BitsPerComponent 1 /Columns " + std::to_string(picture.width) + " >>",
          sink.Bytes()};
}

Stream RunLength(const Picture& picture) {
  std::vector<uint8_t> out(RunLengthBound(picture.bits.size()));
  // The whole picture is encoded in one call into a buffer sized by the bound, which is then cut
  // to the length actually written.
  out.resize(RunLengthEncode(picture.bits.data(), picture.bits.size(), out.data()));
  return {"/Filter [/RunLengthDecode ]", out};
}

std::vector<uint8_t> OnePagePdf(const Picture& picture, const Stream& stream) {
  const std::string w = std::to_string(picture.width), h = std::to_string(picture.height);
  // Scales the unit image square to w × h points, filling a page that has one point per image
  // pixel.
  const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
          "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /XObject /Subtype /Image " + stream.filterEntries +
          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Width " + w + " /Height " + h +
          " /Length " + std::to_string(stream.data.size()) + " >>\nstream\n" +
          std::string(stream.data.begin(), stream.data.end()) + "\nendstream",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  // Objects are numbered 1 to 5 in this order, as the n 0 R references above assume, and each
  // start offset is kept for the xref table.
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // Entry 0 is the head of the free list, and the count includes it.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[21];
    // Each xref entry must be exactly 20 bytes: a 10-digit offset, space, generation, space, n,
    // space, newline; the buffer has one byte more for the terminating NUL.
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {pdf.begin(), pdf.end()};
}

// Reads a binary PGM (P5, maxval 255).
bool ReadPgm(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels) {
  const std::vector<uint8_t> file = test::ReadFileBytes(path);
  size_t pos = 0;
  auto token = [&]() {
    std::string text;
    while (pos < file.size()) {
      const char c = static_cast<char>(file[pos]);
      if (c == '#') {
        while (pos < file.size() && file[pos] != '\n') ++pos;
      } else if (isspace(static_cast<unsigned char>(c))) {
        if (!text.empty()) break;
        ++pos;
      } else {
        text += c;
        ++pos;
      }
    }
    return text;
  };
  // The header tokens are the magic, width, height and maxval, with '#' comments skipped up to the
  // end of their line.
  if (token() != "P5") return false;
  width = std::stoi(token());
  height = std::stoi(token());
  if (token() != "255") return false;
  // Exactly one whitespace byte separates maxval from the pixel data.
  ++pos;
  // Fails if the file holds fewer than width × height bytes after the header.
  if (file.size() - pos < static_cast<size_t>(width) * height) return false;
  pixels.assign(file.begin() + pos, file.begin() + pos + static_cast<size_t>(width) * height);
  return true;
}

constexpr int kScale = 4;  // 288 dpi for a page of 72 points per pixel

struct Renderer {
  const char* tool;
  std::string (*command)(const std::string& pdf, const std::string& outBase);
  const char* suffix;
};

const Renderer kRenderers[] = {
    {"pdftoppm",
     [](const std::string& pdf, const std::string& out) {
       // Both commands render at 288 dpi in gray with antialiasing off, so each device pixel comes
       // out hard black or white; this one adds the .pgm suffix to outBase itself.
       return "pdftoppm -r 288 -gray -aa no -aaVector no -singlefile " + test::ShellQuote(pdf) +
              " " + test::ShellQuote(out);
     },
     ".pgm"},
    {"mutool",
     [](const std::string& pdf, const std::string& out) {
       // Here the full .pgm name is given, and page 1 is rendered.
       return "mutool draw -q -r 288 -A 0 -c gray -o " + test::ShellQuote(out + ".pgm") + " " +
              test::ShellQuote(pdf) + " 1";
     },
     ".pgm"},
};

TEST(PdfFilterDecode, ReadersGiveBackTheBits) {
  const Picture picture = MakePicture(2600, 36, 5);
  const Picture narrow = MakePicture(13, 9, 6);
  struct Case {
    const char* name;
    const Picture& picture;
    Stream stream;
  } cases[] = {
      {"G4", picture, Fax(picture, true)},
      {"G3-2D", picture, Fax(picture, false)},
      {"LZW", picture, Lzw(picture)},
      {"run length", picture, RunLength(picture)},
      {"G4 narrow", narrow, Fax(narrow, true)},
      {"G3-2D narrow", narrow, Fax(narrow, false)},
      {"Flate Up", picture, Flate(picture, PngPredictor::Up)},
      {"Flate Paeth", picture, Flate(picture, PngPredictor::Paeth)},
      {"Flate Paeth narrow", narrow, Flate(narrow, PngPredictor::Paeth)},
  };
  test::TempDir dir;
  bool anyRenderer = false;
  for (const Renderer& renderer : kRenderers) {
    // Renderers that are not installed are skipped; the test ends as skipped only when none is
    // found.
    if (!test::ToolAvailable(renderer.tool)) continue;
    anyRenderer = true;
    for (const Case& c : cases) {
      const std::string label = std::string(renderer.tool) + " " + c.name;
      const std::string pdfPath = dir.File("image.pdf");
      const std::string outBase = dir.File("page");
      // Removing the previous output keeps a stale file from an earlier case from being read if
      // this rendering writes nothing.
      std::remove((outBase + renderer.suffix).c_str());
      test::WriteFileBytes(pdfPath, OnePagePdf(c.picture, c.stream));
      const test::CommandResult result = test::RunCommand(renderer.command(pdfPath, outBase));
      ASSERT_EQ(result.exitCode, 0) << label << ": " << result.output;
      int width = 0, height = 0;
      std::vector<uint8_t> pixels;
      ASSERT_TRUE(ReadPgm(outBase + renderer.suffix, width, height, pixels)) << label;
      ASSERT_EQ(width, kScale * c.picture.width) << label;
      ASSERT_EQ(height, kScale * c.picture.height) << label;
      int wrong = 0;
      // At most three mismatches are reported per case, to keep failure output short.
      for (int y = 0; y < c.picture.height && wrong < 3; ++y)
        for (int x = 0; x < c.picture.width && wrong < 3; ++x) {
          // Samples the device pixel at offset (2, 2) inside the 4 × 4 block of each image pixel,
          // away from every block edge.
          const size_t centre =
              static_cast<size_t>(kScale * y + kScale / 2) * width + kScale * x + kScale / 2;
          const bool white = pixels[centre] >= 128;
          if (white != c.picture.White(x, y)) {
            ++wrong;
            ADD_FAILURE() << label << ": pixel " << x << "," << y << " differs";
          }
        }
    }
  }
  if (!anyRenderer) GTEST_SKIP() << "neither pdftoppm nor mutool is installed";
}

}  // namespace
}  // namespace pictavo

// Encoder speed on the page sizes the conversion meets: an A4 page at
// 300 dpi in black and white, and a photo of about 0.7 megapixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "codecs/ccitt_encoder.h"
#include "codecs/jpeg_stream.h"
#include "codecs/lzw_encoder.h"
#include "codecs/run_length_encoder.h"
#include "imaging/bitmap.h"

namespace {

using namespace pictavo;

// A4 at 300 dpi: 210 mm / 25.4 x 300 gives about 2480, and 297 mm gives about 3508.
constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;

// A white pf1g page with a 2.5 cm margin and lines of glyph-like marks of
// about 11 points: strokes of 3 to 4 pixels in boxes of 14 to 30 pixels.
Bitmap& TextPage() {
  // The page is static, so it is built on the first call and every later call returns the same
  // pixels.
  static Bitmap page;
  if (!page.IsEmpty()) return page;
  page.Allocate(kPageWidth, kPageHeight, PixelFormat::pf1g);
  for (int y = 0; y < kPageHeight; ++y)
    std::fill(page.Row(y), page.Row(y) + page.RowLength(), 0xFF);
  auto black = [&](int x, int y) {
    page.Row(y)[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  };
  // The fixed seed makes the page identical on every run.
  std::mt19937 random(42);
  const int margin = 300;
  // Baselines are 50 pixels apart and marks are drawn upward from each one. Even the tallest box,
  // 42 pixels, stays inside the page.
  for (int base = margin + 40; base < kPageHeight - margin; base += 50) {
    int x = margin;
    // Line ends are pulled in by 0 to 399 pixels, so the lines are ragged.
    const int lineEnd = kPageWidth - margin - static_cast<int>(random() % 400);
    while (x < lineEnd) {
      const int width = 14 + static_cast<int>(random() % 17);
      const int height = random() % 4 == 0 ? 42 : 30;
      for (int stroke = 0; stroke < 2 + static_cast<int>(random() % 3); ++stroke) {
        const bool vertical = random() % 2 == 0;
        const int thickness = 3 + static_cast<int>(random() % 2);
        // The offset is below the box's size minus the thickness, so each stroke stays inside its
        // box. At the smallest sizes that leaves 14 - 4 = 10 and 30 - 4 = 26 positions.
        const int offset =
            static_cast<int>(random() % (vertical ? width - thickness : height - thickness));
        for (int dy = 0; dy < height; ++dy)
          for (int dx = 0; dx < width; ++dx)
            if (vertical ? (dx >= offset && dx < offset + thickness)
                         : (dy >= offset && dy < offset + thickness))
              black(x + dx, base - dy);
      }
      // Marks are 4 pixels apart. About one gap in six adds 20 more, like a space between words.
      x += width + 4 + (random() % 6 == 0 ? 20 : 0);
    }
  }
  return page;
}

// The width is rounded up to whole bytes; 2480 / 8 is exactly 310.
size_t PageRowBytes() { return (kPageWidth + 7) / 8; }

void BM_RunLengthA4(benchmark::State& state) {
  Bitmap& page = TextPage();
  const size_t rowBytes = PageRowBytes();
  std::vector<uint8_t> joined(rowBytes * kPageHeight);
  // The output buffer holds twice the input plus one byte.
  std::vector<uint8_t> out(2 * joined.size() + 1);
  size_t written = 0;
  for (auto _ : state) {
    // The writer joins the rows as part of the work.
    for (int y = 0; y < kPageHeight; ++y)
      std::copy(page.Row(y), page.Row(y) + rowBytes, joined.begin() + rowBytes * y);
    written = RunLengthEncode(joined.data(), joined.size(), out.data());
    benchmark::DoNotOptimize(written);
  }
  state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_RunLengthA4)->Unit(benchmark::kMillisecond);

void BM_LzwA4(benchmark::State& state) {
  Bitmap& page = TextPage();
  size_t written = 0;
  for (auto _ : state) {
    MemorySink sink;
    LzwStatePtr lzw;
    // Rows go in one at a time. The trailing null, zero-length call is part of each encoding, so
    // its cost is timed too.
    for (int y = 0; y < kPageHeight; ++y) LzwEncode(page.Row(y), PageRowBytes(), sink, lzw);
    LzwEncode(nullptr, 0, sink, lzw);
    written = sink.Bytes().size();
  }
  state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_LzwA4)->Unit(benchmark::kMillisecond);

// The encoder function is a template argument, so G4 and G3 2D share one loop, and Name gives each
// instance its own name.
template <void (*Encode)(const uint8_t*, int, ByteSink&, int, bool&, FaxEncodeState&)>
void BM_FaxA4(benchmark::State& state) {
  Bitmap& page = TextPage();
  size_t written = 0;
  for (auto _ : state) {
    MemorySink sink;
    FaxEncodeState fax;
    bool abort = false;
    // The width here is in pixels, not bytes.
    for (int y = 0; y < kPageHeight; ++y) Encode(page.Row(y), kPageWidth, sink, 1, abort, fax);
    Encode(nullptr, 0, sink, 1, abort, fax);
    written = sink.Bytes().size();
  }
  state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_FaxA4<FaxEncodeG4>)->Name("BM_FaxG4A4")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxA4<FaxEncodeG32D>)->Name("BM_FaxG32DA4")->Unit(benchmark::kMillisecond);

void BM_JpegPhoto(benchmark::State& state) {
  Bitmap photo;
  // 1031 x 687 = 708297 pixels, about 0.7 megapixels.
  const int width = 1031, height = 687;
  photo.Allocate(width, height, PixelFormat::pf24RGB);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = photo.Row(y) + 3 * x;
      const double u = x / 97.0, v = y / 61.0;
      const int grain = static_cast<int>(random() % 9) - 4;  // sensor noise
      // Each channel is a smooth wave plus grain from -4 to 4, clamped to 0..255. A red peak gives
      // 120 + 80 + 4 = 204.
      p[0] = static_cast<uint8_t>(std::clamp(120 + 80 * std::sin(u + 0.5 * v) + grain, 0.0, 255.0));
      p[1] = static_cast<uint8_t>(std::clamp(128 + 70 * std::cos(0.7 * u - v) + grain, 0.0, 255.0));
      p[2] = static_cast<uint8_t>(std::clamp(110 + 90 * std::sin(0.3 * u * v) + grain, 0.0, 255.0));
    }
  const ImageParams params;
  size_t written = 0;
  for (auto _ : state) {
    MemorySink sink;
    ProgressRecord progress;
    WriteJpegStream(sink, photo, params, progress);
    // The size of the last encoding becomes the bytes counter.
    written = sink.Bytes().size();
  }
  state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_JpegPhoto)->Unit(benchmark::kMillisecond);

}  // namespace

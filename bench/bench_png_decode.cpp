// PNG decoding speed: a 3000 x 2000 RGB image with sensor grain (a busy
// file of many megabytes of compressed rows, the case where the size of the
// pieces handed to zlib shows) and a smooth one, decoded from memory.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// libpng write callback: appends each chunk of encoded bytes to the Bytes vector registered as the
// io pointer, so the whole PNG is built in memory.
void Collect(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Encodes the same grain-and-gradient picture as an 8-bit, non-interlaced RGB PNG, one row at a
// time. grainBits 4 adds per-sample noise in -8..7, which makes the rows compress far worse than
// with 0.
Bytes MakePhoto(int grainBits) {
  const int width = 3000, height = 2000;
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Collect, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(width * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The fixed seed makes both runs encode identical bytes.
      noise = noise * 1103515245u + 12345u;
      const int grain = grainBits ? static_cast<int>((noise >> 16) & ((1 << grainBits) - 1)) -
                                        (1 << grainBits) / 2
                                  : 0;
      const double wave = std::sin(x * 0.01) * std::cos(y * 0.013);
      row[3 * x] =
          static_cast<uint8_t>(std::clamp(128 + static_cast<int>(90 * wave) + grain, 0, 255));
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(x * 255 / width + grain, 0, 255));
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(y * 255 / height - grain, 0, 255));
    }
    png_write_row(png, row.data());
  }
  // Finishes the image stream before the structs are freed; only after this does out hold a
  // complete file.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_PngDecode(benchmark::State& state) {
  // Static locals encode both images once, on the first run, outside the timing. Arg 0 decodes the
  // grainy bytes and Arg 1 the smooth ones.
  static const Bytes grainy = MakePhoto(4);
  static const Bytes smooth = MakePhoto(0);
  const Bytes& file = state.range(0) == 0 ? grainy : smooth;
  const auto reader = pictavo::MakePngReader();
  for (auto _ : state) {
    pictavo::Bitmap bitmap;
    pictavo::ImageParams params;
    // The reader decodes straight from the in-memory span, so no file I/O is timed.
    if (!reader->Read({file.data(), file.size()}, bitmap, params, pictavo::kDefaultMaxPixels))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap.Row(0));
  }
  // Compressed size in millions of bytes, to set beside the decode time.
  state.counters["file_mb"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_PngDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

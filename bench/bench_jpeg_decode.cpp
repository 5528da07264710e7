// JPEG loading speed: 3000 x 2000 photo-like JPEGs (argument 0: with sensor
// grain, a high-entropy file; 1: smooth) loaded at full size and with the
// layout preview's 500 x 500 hint. Compare the full-size figure with
// `djpeg -ppm FILE > /dev/null` on the file named in the output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/image_reader.h"
#include "jpeg_rows.h"

namespace {

// Writes a 3000 x 2000 RGB JPEG at quality 90 under TMPDIR, or /tmp when it is unset, and returns
// its path. Because grainBits is part of the file name, the grainy file and the smooth file never
// share a path.
std::string MakePhoto(int grainBits) {
  const int width = 3000, height = 2000;
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder ? folder : "/tmp") + "/pictavo-bench-3000x2000-" +
                           std::to_string(grainBits) + ".jpg";
  // Fixed-seed linear congruential generator, so every run writes the same pixels. It is captured
  // by reference, so the sequence carries on from row to row.
  uint32_t noise = 12345;
  bench_photos::WriteJpegByRows(path, width, height, 90, false, [&](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      // Takes grainBits bits from the upper half of noise and centres them on zero. With grainBits
      // 4 the mask is 15 and the offset 8, so grain lies in -8..7; with 0 it is always 0.
      const int grain = grainBits ? static_cast<int>((noise >> 16) & ((1 << grainBits) - 1)) -
                                        (1 << grainBits) / 2
                                  : 0;
      const double wave = std::sin(x * 0.01) * std::cos(y * 0.013);
      // Red follows a slow sine-cosine wave of ±90 around 128, green ramps across the width and
      // blue down the height; clamp keeps each sample in 0..255.
      row[3 * x] =
          static_cast<uint8_t>(std::clamp(128 + static_cast<int>(90 * wave) + grain, 0, 255));
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(x * 255 / width + grain, 0, 255));
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(y * 255 / height - grain, 0, 255));
    }
  });
  return path;
}

// Both statics are initialised on the first call, so both files are written once per process and
// outside every timed loop. Kind 0 is the grainy file; any other kind is the smooth one.
const std::string& Photo(int kind) {
  static const std::string grainy = MakePhoto(4);
  static const std::string smooth = MakePhoto(0);
  return kind == 0 ? grainy : smooth;
}

void Load(benchmark::State& state, int hint, uint8_t dct) {
  const std::string& path = Photo(static_cast<int>(state.range(0)));
  state.SetLabel(path);
  for (auto _ : state) {
    pictavo::Bitmap bitmap;
    pictavo::ImageParams params;
    params.JpegReduction = hint ? 0 : 1;
    params.SizeHintWidth = params.SizeHintHeight = hint;
    params.JpegDctMethod = dct;
    if (!pictavo::ReadImageFile(bitmap, path, params, true)) state.SkipWithError("load failed");
    // Touching the first row keeps the load from being optimised away.
    benchmark::DoNotOptimize(bitmap.Row(0));
  }
}

// Arg 0 and Arg 1 pick the grainy and the smooth file. The third variant differs from the second
// only in JpegDctMethod 1.
void BM_JpegFullSize(benchmark::State& state) { Load(state, 0, 0); }
void BM_JpegHint500(benchmark::State& state) { Load(state, 500, 0); }
void BM_JpegHint500FastDct(benchmark::State& state) { Load(state, 500, 1); }

BENCHMARK(BM_JpegFullSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegHint500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegHint500FastDct)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

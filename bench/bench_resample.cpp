#include <benchmark/benchmark.h>

#include <random>

#include "imaging/bitmap.h"

namespace {

void FillRandom(pictavo::Bitmap& bitmap, unsigned seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (size_t i = 0; i < bitmap.RowLength(); ++i) row[i] = static_cast<uint8_t>(random());
  }
}

// The conversion's typical reduction: a camera-sized frame to its page size.
void BM_ResampleLanczos3(benchmark::State& state) {
  pictavo::Bitmap source;
  if (!source.Allocate(3000, 2000, pictavo::PixelFormat::pf24RGB)) {
    state.SkipWithError("no memory");
    return;
  }
  FillRandom(source, 1);
  pictavo::Bitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Assign(source);
    state.ResumeTiming();
    work.Resample(1031, 687, false, false, pictavo::ResampleFilter::rfLanczos3);
    benchmark::DoNotOptimize(work.Row(0));
  }
}
BENCHMARK(BM_ResampleLanczos3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate90(benchmark::State& state) {
  pictavo::Bitmap bitmap;
  if (!bitmap.Allocate(3000, 2000, pictavo::PixelFormat::pf24RGB)) {
    state.SkipWithError("no memory");
    return;
  }
  FillRandom(bitmap, 2);
  for (auto _ : state) {
    bitmap.Rotate(90, 0xFFFFFF);
    benchmark::DoNotOptimize(bitmap.Row(0));
  }
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

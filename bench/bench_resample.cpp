/*
 * Times a Lanczos-3 reduction of a 3000 x 2000 RGB frame to 1031 x 687 in three ways: through
 * Bitmap::Resample, through ResamplePlane with prepared contributor lists at 1 or 2 threads, and
 * through ResamplePlane on one thread with each vector code. It also times 90-degree turns of an
 * RGB frame and of a 1-bit A4 scan. Every source is filled from a seeded generator, so each run
 * sees the same pixels.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "imaging/bitmap.h"
#include "imaging/resample_filters.h"

namespace {

// Writes every one of RowLength bytes in each row, so for pf1g each byte sets 8 pixels. The seed
// makes the content repeatable.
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
    // Resample works in place, so work is copied from source again before each iteration with
    // timing paused. Without the copy, later iterations would reduce an already small image.
    state.PauseTiming();
    work.Assign(source);
    state.ResumeTiming();
    work.Resample(1031, 687, false, false, pictavo::ResampleFilter::rfLanczos3);
    benchmark::DoNotOptimize(work.Row(0));
  }
}
BENCHMARK(BM_ResampleLanczos3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both passes of the same reduction with a fixed number of threads, lists
// prepared: the per-thread cost, less sensitive to a busy machine.
void BM_ResamplePlaneThreads(benchmark::State& state) {
  pictavo::Bitmap source, result;
  if (!source.Allocate(3000, 2000, pictavo::PixelFormat::pf24RGB) ||
      !result.Allocate(1031, 687, pictavo::PixelFormat::pf24RGB)) {
    state.SkipWithError("no memory");
    return;
  }
  FillRandom(source, 1);
  // Contributor lists depend only on the sizes and the filter, so they are built once. 3000/1031
  // and 2000/687 are both about 2.91, which keeps the aspect ratio.
  const auto xLists =
      pictavo::BuildContributorLists(3000, 1031, pictavo::ResampleFilter::rfLanczos3);
  const auto yLists =
      pictavo::BuildContributorLists(2000, 687, pictavo::ResampleFilter::rfLanczos3);
  const pictavo::ConstPlaneRef in{source.Row(0), source.RowLength(), 3000, 2000};
  const pictavo::PlaneRef out{result.Row(0), result.RowLength(), 1031, 687};
  for (auto _ : state) {
    // range(0) is the thread count, 1 or 2. The source is only read and result is overwritten, so
    // no copy is needed between iterations.
    pictavo::ResamplePlane(in, out, {3, 1}, xLists, yLists, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(result.Row(0));
  }
}
BENCHMARK(BM_ResamplePlaneThreads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reduction on one thread with each vector code: 0 the best the
// processor has (AVX2 here), 1 SSSE3, 2 the SSE2 baseline.
void BM_ResamplePlaneCode(benchmark::State& state) {
  pictavo::Bitmap source, result;
  if (!source.Allocate(3000, 2000, pictavo::PixelFormat::pf24RGB) ||
      !result.Allocate(1031, 687, pictavo::PixelFormat::pf24RGB)) {
    state.SkipWithError("no memory");
    return;
  }
  FillRandom(source, 1);
  const auto xLists =
      pictavo::BuildContributorLists(3000, 1031, pictavo::ResampleFilter::rfLanczos3);
  const auto yLists =
      pictavo::BuildContributorLists(2000, 687, pictavo::ResampleFilter::rfLanczos3);
  const pictavo::ConstPlaneRef in{source.Row(0), source.RowLength(), 3000, 2000};
  const pictavo::PlaneRef out{result.Row(0), result.RowLength(), 1031, 687};
  // DenseRange(0, 2) runs codes 0, 1 and 2, with the thread count fixed at 1.
  const auto code = static_cast<pictavo::ResampleCode>(state.range(0));
  for (auto _ : state) {
    pictavo::ResamplePlane(in, out, {3, 1}, xLists, yLists, 1, code);
    benchmark::DoNotOptimize(result.Row(0));
  }
}
BENCHMARK(BM_ResamplePlaneCode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate90(benchmark::State& state) {
  pictavo::Bitmap bitmap;
  if (!bitmap.Allocate(3000, 2000, pictavo::PixelFormat::pf24RGB)) {
    state.SkipWithError("no memory");
    return;
  }
  FillRandom(bitmap, 2);
  for (auto _ : state) {
    // Each iteration turns the previous iteration's output; nothing is copied back from a source.
    bitmap.Rotate(90, 0xFFFFFF);
    benchmark::DoNotOptimize(bitmap.Row(0));
  }
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

// An A4 page scanned at 300 dpi, bilevel.
void BM_Rotate90Bilevel(benchmark::State& state) {
  pictavo::Bitmap bitmap;
  // 2480 x 3508 is A4 (210 x 297 mm) at 300 dpi: 210 / 25.4 x 300 ≈ 2480.
  if (!bitmap.Allocate(2480, 3508, pictavo::PixelFormat::pf1g)) {
    state.SkipWithError("no memory");
    return;
  }
  FillRandom(bitmap, 3);
  for (auto _ : state) {
    bitmap.Rotate(90, 0xFFFFFF);
    benchmark::DoNotOptimize(bitmap.Row(0));
  }
}
BENCHMARK(BM_Rotate90Bilevel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// How close a JPEG decoded DCT-scaled (over the memory budget) and then
// reduced to the kept size comes to the whole decode reduced to the same
// size: PSNR over a small corpus of photo-like JPEGs, per share of surplus
// pixels kept on an A4 page with 1 cm margins. The budget only decides
// whether the scaled path runs; the kept size decides its scale. Time: the
// scaled path's decode and reduction; full_ms: the whole decode's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "convert/page_setup.h"
#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"
#include "large_photo.h"

namespace {

using namespace pictavo;

const std::vector<bench_photos::LargePhoto>& Corpus() {
  static const std::vector<bench_photos::LargePhoto> corpus = {
      {4000, 3000, 3, 1500, 0, 90, false},  // smooth shapes, light grain
      {4000, 3000, 4, 300, 0, 90, false},   // busier, more grain
      {4000, 3000, 2, 80, 37, 90, false},   // fine detail and one-pixel lines
      {4000, 3000, 4, 300, 0, 75, true},    // progressive, lower quality
      {20000, 15000, 3, 1500, 0, 90, false},
  };
  return corpus;
}

double Psnr(const Bitmap& a, const Bitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t* p = a.Row(y);
    const uint8_t* q = b.Row(y);
    for (int i = 0; i < a.Width() * 3; ++i) {
      const double d = static_cast<double>(p[i]) - q[i];
      sum += d * d;
    }
  }
  const double count = 3.0 * a.Width() * a.Height();
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * count / sum);
}

// Loads the photo, whole or scaled down to no less than kept, and reduces it
// to kept as the job does. Returns the seconds taken.
double Reduce(const std::string& path, Size2 kept, bool scaled, Bitmap& bitmap, int& decodedWidth) {
  const auto start = std::chrono::steady_clock::now();
  ImageParams params;
  if (scaled) {
    params.JpegMemoryBudget = 1;
    params.JpegLeastWidth = kept.Width;
    params.JpegLeastHeight = kept.Height;
  }
  if (LoadImageFile(bitmap, path, params, true)) std::abort();
  decodedWidth = bitmap.Width();
  if (bitmap.Width() != kept.Width || bitmap.Height() != kept.Height)
    bitmap.Resample(kept.Width, kept.Height, false, false, ResampleFilter::rfLanczos3);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Args: corpus index, share of surplus pixels kept (percent).
void BM_ScaledJpegPsnr(benchmark::State& state) {
  const bench_photos::LargePhoto& photo = Corpus()[static_cast<size_t>(state.range(0))];
  const std::string path = bench_photos::LargePhotoPath(photo);
  ConversionSettings page;
  ApplyPageSizeRule(page);
  const int margin = MarginPoints(page.Margin);
  const Size2 fitted =
      FitSize(page.PageWidth - 2 * margin, page.PageHeight - 2 * margin, photo.width, photo.height);
  const Size2 kept =
      ReducedPixelSize(photo.width, photo.height, fitted, static_cast<int>(state.range(1)));
  Bitmap whole;
  int wholeWidth = 0;
  const double fullSeconds = Reduce(path, kept, false, whole, wholeWidth);
  double psnr = 0;
  int decodedWidth = 0;
  for (auto _ : state) {
    Bitmap scaled;
    state.SetIterationTime(Reduce(path, kept, true, scaled, decodedWidth));
    psnr = Psnr(whole, scaled);
  }
  state.counters["psnr_dB"] = psnr;
  state.counters["kept_width"] = kept.Width;
  state.counters["eighths"] = 8.0 * decodedWidth / photo.width;
  state.counters["full_ms"] = fullSeconds * 1000;
}
BENCHMARK(BM_ScaledJpegPsnr)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 20, 50}})
    ->Args({4, 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

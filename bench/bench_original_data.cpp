// Original-data mode and the Group 4 copy against the decoding path: 12
// photos at full quality, and a 100-page Group 4 TIFF. The figures to set
// beside other tools' are the whole program's; these show the job's share.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "fax_file.h"
#include "imagelist/image_list.h"
#include "photo_folder.h"

namespace {

using namespace pictavo;

constexpr int kG4 = 2;
constexpr int kFlate = 6;
constexpr int kOriginalData = 7;

// Twelve copies under their own names: the job reads each file once.
std::vector<ImageListItem> TwelvePhotos() {
  const std::string photo = bench_photos::Photo(4);
  std::vector<ImageListItem> entries;
  for (int i = 0; i < 12; ++i) {
    const std::string copy = photo + "." + std::to_string(i) + ".jpg";
    if (!std::filesystem::exists(copy)) std::filesystem::copy_file(photo, copy);
    entries.push_back(MakeImageListItem(copy, 0, 1));
  }
  return entries;
}

std::vector<ImageListItem> FaxPages() {
  const std::string path = bench_photos::HundredPageFax();
  std::vector<ImageListItem> entries;
  for (int page = 0; page < 100; ++page) entries.push_back(MakeImageListItem(path, page, 100));
  return entries;
}

void RunJob(benchmark::State& state, const std::vector<ImageListItem>& entries, int compression,
            int quality, double margin) {
  ConversionSettings settings;
  settings.Cop = compression;
  settings.JPEGQuality = quality;
  settings.Margin = margin;
  ApplyPageSizeRule(settings);
  const std::string output =
      bench_photos::TempRoot() + "/pictavo-bench-original-" + std::to_string(getpid()) + ".pdf";
  for (auto _ : state) {
    ConversionJob job(entries, settings, output);
    if (!job.Run().Ok()) state.SkipWithError("the conversion failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
  std::filesystem::remove(output);
}

void BM_PhotosOriginalData(benchmark::State& state) {
  RunJob(state, TwelvePhotos(), kOriginalData, 100, 1.0);
}
void BM_PhotosFlate(benchmark::State& state) { RunJob(state, TwelvePhotos(), kFlate, 100, 1.0); }
void BM_FaxG4Copy(benchmark::State& state) { RunJob(state, FaxPages(), kG4, 100, 0); }
void BM_FaxOriginalData(benchmark::State& state) {
  RunJob(state, FaxPages(), kOriginalData, 100, 0);
}
// The same pages turned: decoded and encoded again, as before the copy.
void BM_FaxG4Reencoded(benchmark::State& state) {
  std::vector<ImageListItem> pages = FaxPages();
  for (ImageListItem& page : pages) page.FrameAngle += 180;
  RunJob(state, pages, kG4, 100, 0);
}

BENCHMARK(BM_PhotosOriginalData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotosFlate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FaxG4Copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaxOriginalData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaxG4Reencoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

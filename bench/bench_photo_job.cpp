// The default job on 12 photos of 3000 x 2000: wall and CPU time, and the
// peak resident memory during the run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imagelist/image_list.h"
#include "photo_folder.h"
#include "process_status.h"

namespace {

using namespace pictavo;

// Copies the grainy photo to twelve numbered names beside it. Copies that already exist are kept,
// so later runs reuse them. Each entry is frame 0 of a one-frame file.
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

// Adds user and system CPU time for the whole process, so threads started by the job count too.
// For example, 1 s 400000 µs user and 0 s 300000 µs system give 1.7.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_TwelvePhotosDefaultJob(benchmark::State& state) {
  const std::vector<ImageListItem> entries = TwelvePhotos();
  ConversionSettings settings;
  ApplyPageSizeRule(settings);
  const std::string output =
      bench_photos::TempRoot() + "/pictavo-bench-photos-" + std::to_string(getpid()) + ".pdf";
  double cpu = 0;
  int64_t peakGrowth = 0;
  for (auto _ : state) {
    const int64_t before = bench_status::Kib("VmRSS:");
    // After this reset, VmHWM minus the RSS read just before measures the growth within this
    // iteration alone.
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak count
    const double cpuBefore = ProcessCpuSeconds();
    ConversionJob job(entries, settings, output);
    if (!job.Run().Ok()) state.SkipWithError("the conversion failed");
    cpu += ProcessCpuSeconds() - cpuBefore;
    // Keeps the largest growth over the five iterations. peak_MiB, read after the loop, also
    // includes the memory held before the job.
    peakGrowth = std::max(peakGrowth, bench_status::Kib("VmHWM:") - before);
  }
  // Mean CPU seconds per run. UseRealTime reports wall time, so cpu_s divided by that time shows
  // how many cores were busy on average.
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["peak_growth_MiB"] = static_cast<double>(peakGrowth) / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(bench_status::Kib("VmHWM:")) / 1024.0;
  std::filesystem::remove(output);
}
BENCHMARK(BM_TwelvePhotosDefaultJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

// The default job on one photo of 20000 x 15000 pixels, under the default
// JPEG memory budget and without one: wall time and the process's peak
// resident memory. The photo is made once (bench_photos::LargePhotoPath).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imagelist/image_list.h"
#include "large_photo.h"
#include "process_status.h"

namespace {

using namespace pictavo;

// Makes the photo for the comparison with other tools
// (huge_jpeg_vs_others.sh) and names it.
void BM_HugePhoto(benchmark::State& state) {
  std::string photo;
  for (auto _ : state) photo = bench_photos::LargePhotoPath({});
  state.SetLabel(photo);
}
BENCHMARK(BM_HugePhoto)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arg: the budget in MiB, 0 for none.
void BM_HugeJpegDefaultJob(benchmark::State& state) {
  const std::string photo = bench_photos::LargePhotoPath({});
  ConversionSettings settings;
  settings.JpegMemoryBudgetMiB = static_cast<int>(state.range(0));
  ApplyPageSizeRule(settings);
  const std::string output =
      bench_photos::LargePhotoRoot() + "/pictavo-bench-huge-" + std::to_string(getpid()) + ".pdf";
  int64_t peak = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak count
    ConversionJob job({MakeImageListItem(photo, 0, 1)}, settings, output);
    if (!job.Run().Ok()) state.SkipWithError("the conversion failed");
    peak = std::max(peak, bench_status::Kib("VmHWM:"));
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["output_MiB"] =
      static_cast<double>(std::filesystem::file_size(output)) / (1024.0 * 1024.0);
  std::filesystem::remove(output);
}
BENCHMARK(BM_HugeJpegDefaultJob)
    ->Arg(256)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

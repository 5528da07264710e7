// The conversion job's limits: descriptors and memory over very long lists, a
// bad destination found before any work, and a cancel during the save.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "process_status.h"

namespace {

using namespace pictavo;

class ScratchFolder {
 public:
  ScratchFolder() {
    char name[] = "/tmp/pictavo-bench-XXXXXX";
    // mkdtemp replaces the six X's inside the buffer itself, so the finished name is copied into
    // m_path while the buffer still exists.
    m_path = mkdtemp(name) ? name : "/tmp";
  }
  ~ScratchFolder() { std::filesystem::remove_all(m_path); }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Frames of a fixed size made in memory, so only the job's own costs count.
class SolidFrames final : public EntryReader {
 public:
  // The side is in pixels, and every frame is square.
  explicit SolidFrames(int side) : m_side(side) {}
  std::optional<EntryReadError> Read(const ImageListItem&, const EntryReadRequest&, Bitmap& bitmap,
                                     EntryReadNotes&) const override {
    // If allocation fails, a default EntryReadError is returned. Each row is filled with its own
    // index as a byte, which wraps at 256, so row 300 holds 44.
    if (!bitmap.Allocate(m_side, m_side, PixelFormat::pf24RGB)) return EntryReadError{};
    for (int row = 0; row < m_side; ++row)
      std::fill_n(bitmap.Row(row), static_cast<size_t>(m_side) * 3, static_cast<uint8_t>(row));
    return std::nullopt;
  }

 private:
  int m_side;
};

// Margin 0, compression code 0 and quality 100 are set first. ApplyPageSizeRule runs last, so it
// sees those fields.
ConversionSettings Uncompressed() {
  ConversionSettings s;
  s.Margin = 0;
  s.Cop = 0;
  s.JPEGQuality = 100;
  ApplyPageSizeRule(s);
  return s;
}

// The count includes the descriptor the iterator itself holds open. That adds the same amount to
// every sample, so it cancels out in the spread.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Descriptors in use and resident memory, sampled through the whole run:
// their spread (max - min) stays flat however long the list.
void BM_LongList(benchmark::State& state) {
  const int images = static_cast<int>(state.range(0));
  ScratchFolder folder;
  int descriptorSpread = 0;
  int64_t memoryGrowthKiB = 0;
  for (auto _ : state) {
    // The minimum starts far above any real count, so the first sample sets it.
    int minFds = 1 << 30, maxFds = 0;
    int64_t firstRss = 0, lastRss = 0;
    // Every entry names the same file. SolidFrames ignores the item, so the file never has to
    // exist.
    ConversionJob job(std::vector<ImageListItem>(static_cast<size_t>(images),
                                                 MakeImageListItem(folder.File("x.png"), 0, 1)),
                      Uncompressed(), folder.File("out.pdf"));
    job.SetEntryReader(std::make_shared<SolidFrames>(8));
    job.SetProgress([&](int done, int total) {
      // About 100 samples are taken per run. With a total of 10000, every 100th image is sampled.
      // std::max keeps the divisor at 1 or more for lists under 100.
      if (done % std::max(1, total / 100) != 0) return;
      const int fds = OpenDescriptors();
      minFds = std::min(minFds, fds);
      maxFds = std::max(maxFds, fds);
      lastRss = bench_status::Kib("VmRSS:");
      // A zero means no baseline yet, so the first sample's resident size becomes the baseline.
      if (firstRss == 0) firstRss = lastRss;
    });
    const ConversionResult result = job.Run();
    if (!result.Ok()) state.SkipWithError(result.Detail.c_str());
    // Only the last iteration's figures are reported; Iterations(1) makes that the only one.
    descriptorSpread = maxFds - minFds;
    memoryGrowthKiB = lastRss - firstRss;
  }
  state.counters["fd_spread"] = descriptorSpread;
  state.counters["rss_growth_KiB"] = static_cast<double>(memoryGrowthKiB);
  state.SetItemsProcessed(state.iterations() * images);
}
BENCHMARK(BM_LongList)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A 50-image list aimed at a folder that does not exist.
void BM_MissingDestinationFolder(benchmark::State& state) {
  ScratchFolder folder;
  const std::vector<ImageListItem> entries(50, MakeImageListItem(folder.File("x.png"), 0, 1));
  // Frames of 1000 x 1000 make any reading done before the destination is refused show in the
  // time.
  auto reader = std::make_shared<SolidFrames>(1000);
  for (auto _ : state) {
    ConversionJob job(entries, Uncompressed(), folder.File("missing/out.pdf"));
    job.SetEntryReader(reader);
    const ConversionResult result = job.Run();
    if (result.Failure != ConversionFailure::DestinationUnusable)
      state.SkipWithError("the destination was not refused");
  }
}
BENCHMARK(BM_MissingDestinationFolder)->Unit(benchmark::kMicrosecond);

// The function looks for an open descriptor whose link target starts with the folder followed by
// "/#". stat on the /proc link follows it to the open file, so that file's size is returned. It
// gives -1 when no such descriptor is found.
int64_t NamelessFileSize(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    // An rfind from position 0 that returns 0 is a prefix test.
    if (error || target.rfind(folder + "/#", 0) != 0) continue;
    struct stat info;
    if (stat(entry.path().c_str(), &info) == 0) return info.st_size;
  }
  return -1;
}

// Time from the cancel to Run's return, the cancel given once the save of
// twelve 2000 x 2000 uncompressed images (144 MB) has begun.
void BM_CancelDuringTheSave(benchmark::State& state) {
  ScratchFolder folder;
  for (auto _ : state) {
    std::atomic<bool> cancel{false};
    ConversionJob job(std::vector<ImageListItem>(12, MakeImageListItem(folder.File("x.png"), 0, 1)),
                      Uncompressed(), folder.File("out.pdf"));
    job.SetEntryReader(std::make_shared<SolidFrames>(2000));
    job.SetCancelFlag(&cancel);
    auto run = std::async(std::launch::async, [&job] { return job.Run(); });
    // The loop polls every 100 us until the job ends or such a file has more than zero bytes. If
    // the job ends first, the cancel still goes out, and the result that is not Cancelled is
    // reported as an error.
    while (run.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           NamelessFileSize(folder.Path()) <= 0)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    // The clock starts just before the flag is set, so only the job's reaction is timed.
    const auto asked = std::chrono::steady_clock::now();
    cancel = true;
    const ConversionResult result = run.get();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - asked;
    if (result.Failure != ConversionFailure::Cancelled) {
      state.SkipWithError("the save was not cancelled");
      break;
    }
    state.SetIterationTime(took.count());
  }
}
BENCHMARK(BM_CancelDuringTheSave)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// How soon a cancel takes effect in the middle of one very large image: the
// encoders watch the job's cancel flag between rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "base/cancel_token.h"
#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "pdf/pdf_builder.h"

namespace {

using namespace pictavo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 20000;
constexpr int kHeight = 15000;
// The encoding is well under way by then.
constexpr auto kCancelAfter = std::chrono::milliseconds(300);

void FillPattern(Bitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (size_t i = 0; i < static_cast<size_t>(bitmap.Width()) * 3; ++i)
      row[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(y) * 3) >> 4);
  }
}

// The time from the cancel to AddImage's return, per compression code
// (0 none, 4 JPEG, 5 LZW).
void BM_CancelWhileEncoding(benchmark::State& state) {
  const uint8_t compression = static_cast<uint8_t>(state.range(0));
  Bitmap bitmap;
  if (!bitmap.Allocate(kWidth, kHeight, PixelFormat::pf24RGB)) {
    state.SkipWithError("no memory for the image");
    return;
  }
  FillPattern(bitmap);
  for (auto _ : state) {
    PdfBuilder builder;
    builder.AddPage(595, 842);
    CancelSource cancel;
    builder.SetCancelToken(cancel.Token());
    auto encoding = std::async(std::launch::async, [&] {
      try {
        builder.AddImage(595, 446, 0, 0, bitmap, 0, 1, compression);
        return false;
      } catch (const OperationCancelled&) {
        return true;
      }
    });
    if (encoding.wait_for(kCancelAfter) == std::future_status::ready) {
      state.SkipWithError("the image was encoded before the cancel");
      break;
    }
    const auto cancelled = Clock::now();
    cancel.Cancel();
    const bool stopped = encoding.get();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - cancelled).count());
    if (!stopped) state.SkipWithError("the encoder did not stop");
  }
}
BENCHMARK(BM_CancelWhileEncoding)
    ->Arg(0)
    ->Arg(4)
    ->Arg(5)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A frame of the large size made in memory, so the job goes straight to
// the work on it.
class LargeFrame final : public EntryReader {
 public:
  std::optional<EntryReadError> Read(const ImageListItem&, const EntryReadRequest&, Bitmap& bitmap,
                                     EntryReadNotes&) const override {
    if (!bitmap.Allocate(kWidth, kHeight, PixelFormat::pf24RGB))
      return EntryReadError{ReadFailure::OutOfMemory, {}};
    FillPattern(bitmap);
    return std::nullopt;
  }
};

// The whole job, cancelled while it encodes the one image: the time from the
// cancel to Run's return, and the old output file must be as it was.
void BM_CancelConversionWhileEncoding(benchmark::State& state) {
  char folder[] = "/tmp/pictavo-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string output = std::string(folder) + "/out.pdf";
  const std::string old = "%PDF-old";
  ConversionSettings settings;
  settings.Cop = 4;
  settings.JPEGQuality = 100;  // every pixel kept, so the encoder has all of them
  ApplyPageSizeRule(settings);
  for (auto _ : state) {
    std::ofstream(output, std::ios::binary) << old;
    std::atomic<bool> cancel{false};
    std::atomic<bool> encoding{false};
    ConversionJob job({MakeImageListItem(output + ".png", 0, 1)}, settings, output);
    job.SetEntryReader(std::make_shared<LargeFrame>());
    job.SetCancelFlag(&cancel);
    job.SetStageProgress([&](int, ConversionStage stage) {
      if (stage == ConversionStage::Encoding) encoding = true;
    });
    auto run = std::async(std::launch::async, [&] { return job.Run(); });
    while (!encoding && run.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    }
    if (run.wait_for(kCancelAfter) == std::future_status::ready) {
      state.SkipWithError("the job ended before the cancel");
      break;
    }
    const auto cancelled = Clock::now();
    cancel = true;
    const ConversionResult result = run.get();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - cancelled).count());
    std::ifstream in(output, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (result.Failure != ConversionFailure::Cancelled) state.SkipWithError("not cancelled");
    if (now != old) state.SkipWithError("the old output changed");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CancelConversionWhileEncoding)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

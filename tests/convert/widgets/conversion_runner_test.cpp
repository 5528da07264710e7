/*
 * Tests ConversionRunner, which runs a conversion job off the calling thread and reports back
 * through the Progress signal (entries done, total) and the Finished signal (a ConversionResult).
 * The tests check that progress arrives in order, that a second Start is refused while a job runs,
 * and that Cancel, CancelAndWait and destruction each stop a job without touching an older output
 * file. SlowReader stands in for reading, so that the job is still mid-list when the test acts.
 */
#include "convert/widgets/conversion_runner.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <chrono>
#include <filesystem>
#include <thread>

#include "convert/entry_reader.h"
#include "imagelist/image_list_item.h"
#include "imaging/bitmap.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::TempDir;

// Frames of 40 x 30 gray pixels, each read taking a while, so that a test
// can act while the job is in the middle of its list.
class SlowReader final : public EntryReader {
 public:
  explicit SlowReader(std::chrono::milliseconds delay) : m_delay(delay) {}
  std::optional<EntryReadError> Read(const ImageListItem&, const EntryReadRequest&, Bitmap& bitmap,
                                     EntryReadNotes&) const override {
    // The fixed gray frame ignores the entry, so paths that do not exist still convert.
    std::this_thread::sleep_for(m_delay);
    bitmap.Allocate(40, 30, PixelFormat::pf24RGB);
    for (int y = 0; y < 30; ++y) std::fill_n(bitmap.Row(y), 40 * 3, 0x80);
    return std::nullopt;
  }

 private:
  std::chrono::milliseconds m_delay;
};

std::vector<ImageListItem> Entries(const std::vector<std::string>& paths) {
  std::vector<ImageListItem> entries;
  for (const auto& path : paths) entries.push_back(MakeImageListItem(path, 0, 1));
  return entries;
}

// These paths do not exist, so they only work with a reader that ignores the path.
std::vector<ImageListItem> FakeEntries(int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back("/nowhere/fake" + std::to_string(i) + ".png");
  return Entries(paths);
}

TEST(ConversionRunner, ConvertsOnWorkerAndReportsProgressInOrder) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(dir.File("p" + std::to_string(i) + ".jpg"));
    test::WriteJpeg(paths.back(), 120, 80);
  }
  paths.push_back(dir.File("gone.jpg"));  // never written
  const std::string output = dir.File("out.pdf");

  ConversionRunner runner;
  QSignalSpy progress(&runner, &ConversionRunner::Progress);
  QSignalSpy finished(&runner, &ConversionRunner::Finished);
  ASSERT_TRUE(runner.Start(Entries(paths), ConversionSettings{}, output));
  EXPECT_TRUE(runner.IsRunning());
  // wait spins the event loop, which lets signals queued from the worker thread arrive.
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_FALSE(runner.IsRunning());

  const auto result = finished.at(0).at(0).value<ConversionResult>();
  EXPECT_TRUE(result.Ok()) << result.Detail;
  // The missing file is listed in Unreadable yet still counted in PageCount.
  EXPECT_EQ(result.PageCount, 4);
  ASSERT_EQ(result.Unreadable.size(), 1u);
  EXPECT_EQ(result.Unreadable[0].Index, 3);
  EXPECT_TRUE(std::filesystem::exists(output));

  // One progress signal per entry, with done counting 1 to 4 and the total always 4.
  ASSERT_EQ(progress.count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(progress.at(i).at(0).toInt(), i + 1);
    EXPECT_EQ(progress.at(i).at(1).toInt(), 4);
  }
}

TEST(ConversionRunner, OneJobAtATime) {
  TempDir dir;
  ConversionRunner runner;
  runner.SetEntryReaderForTests(std::make_shared<SlowReader>(std::chrono::milliseconds(5)));
  QSignalSpy finished(&runner, &ConversionRunner::Finished);
  ASSERT_TRUE(runner.Start(FakeEntries(10), ConversionSettings{}, dir.File("a.pdf")));
  // The refusal means b.pdf is never written by this call.
  EXPECT_FALSE(runner.Start(FakeEntries(1), ConversionSettings{}, dir.File("b.pdf")));
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.pdf")));
  // Once ended, the runner takes the next job.
  ASSERT_TRUE(runner.Start(FakeEntries(1), ConversionSettings{}, dir.File("b.pdf")));
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(std::filesystem::exists(dir.File("b.pdf")));
}

// Ways a running job is stopped; each must keep an older output file as it was.
enum class StopBy { Cancel, CancelAndWait, Destroy };

TEST(ConversionRunner, StoppedJobKeepsOlderOutput) {
  for (StopBy stop : {StopBy::Cancel, StopBy::CancelAndWait, StopBy::Destroy}) {
    SCOPED_TRACE(static_cast<int>(stop));
    TempDir dir;
    const std::string output = dir.File("out.pdf");
    test::WriteFileBytes(output, {'o', 'l', 'd'});

    auto runner = std::make_unique<ConversionRunner>();
    runner->SetEntryReaderForTests(std::make_shared<SlowReader>(std::chrono::milliseconds(20)));
    QSignalSpy progress(runner.get(), &ConversionRunner::Progress);
    QSignalSpy finished(runner.get(), &ConversionRunner::Finished);
    // 500 entries at 20 ms each keep the job running far longer than any wait in the test.
    ASSERT_TRUE(runner->Start(FakeEntries(500), ConversionSettings{}, output));
    // Waiting for the first progress makes sure the job is mid-list before it is stopped.
    ASSERT_TRUE(progress.wait(10000));

    switch (stop) {
      case StopBy::Cancel: {
        runner->Cancel();
        ASSERT_TRUE(finished.wait(10000));
        const auto result = finished.at(0).at(0).value<ConversionResult>();
        EXPECT_EQ(result.Failure, ConversionFailure::Cancelled);
        break;
      }
      case StopBy::CancelAndWait:
        // CancelAndWait blocks until the job has ended; the result is readable at once, and no
        // Finished signal follows even after events are processed.
        runner->CancelAndWait();
        EXPECT_FALSE(runner->IsRunning());
        EXPECT_EQ(runner->Result().Failure, ConversionFailure::Cancelled);
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.count(), 0);
        break;
      case StopBy::Destroy:
        // Destroying the runner while a job runs must stop that job; processEvents then delivers
        // anything that was queued.
        runner.reset();
        QCoreApplication::processEvents();
        break;
    }
    // Fewer than 500 progress signals show the job stopped early.
    EXPECT_LT(progress.count(), 500);
    EXPECT_EQ(test::ReadFileText(output), "old");
  }
}

}  // namespace
}  // namespace pictavo

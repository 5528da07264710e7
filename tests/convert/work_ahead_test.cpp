#include "convert/work_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imagelist/image_list.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::PngKind;
using test::TempDir;

// The image loader, on the job's thread or on any, noting where and how
// many at a time it reads; its twins note into the same record.
class WatchedLoader final : public EntryReader {
 public:
  WatchedLoader(bool anyThread, const std::atomic<bool>* cancel = nullptr)
      : m_anyThread(anyThread),
        m_cancel(cancel),
        m_loader(MakeLoaderEntryReader(cancel)),
        m_record(std::make_shared<Record>()) {}
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    Record& record = *m_record;
    const int running = ++record.running;
    {
      std::lock_guard<std::mutex> lock(record.mutex);
      record.threads.insert(std::this_thread::get_id());
      record.mostAtOnce = std::max(record.mostAtOnce, running);
      record.order.push_back(entry.FilePath);
    }
    std::optional<EntryReadError> error = m_loader->Read(entry, request, bitmap, notes);
    --record.running;
    return error;
  }
  bool ReadsOnAnyThread() const override { return m_anyThread; }
  uint64_t FrameBytesGuess(const ImageListItem& entry) const override {
    return m_loader->FrameBytesGuess(entry);
  }
  std::unique_ptr<EntryReader> Twin() const override {
    auto twin = std::make_unique<WatchedLoader>(m_anyThread, m_cancel);
    twin->m_record = m_record;
    return twin;
  }
  std::set<std::thread::id> Threads() const { return m_record->threads; }
  std::vector<std::string> Order() const { return m_record->order; }
  int MostAtOnce() const { return m_record->mostAtOnce; }

 private:
  struct Record {
    std::atomic<int> running{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<std::string> order;
    int mostAtOnce = 0;
  };
  bool m_anyThread;
  const std::atomic<bool>* m_cancel;
  std::unique_ptr<EntryReader> m_loader;
  std::shared_ptr<Record> m_record;
};

struct JobRun {
  ConversionResult Result;
  std::string Bytes;
};

TEST(WorkAhead, TheJobWritesTheSameFileWhicheverThreadReads) {
  TempDir dir;
  test::WriteJpeg(dir.File("a.jpg"), 900, 600);
  test::WritePng(dir.File("b.png"), 300, 500, PngKind::Rgba, 0x2080C0, 128);
  test::WriteJpeg(dir.File("c.jpg"), 40, 30);
  test::WriteTiffPages(dir.File("d.tif"), {{60, 80}, {80, 60}});
  std::vector<ImageListItem> entries;
  for (const char* name : {"a.jpg", "b.png", "missing.png", "c.jpg"})
    entries.push_back(MakeImageListItem(dir.File(name), 0, 1));
  entries.push_back(MakeImageListItem(dir.File("d.tif"), 1, 2));
  entries.back().FrameAngle += 90;

  struct Case {
    const char* name;
    int size;  // page-size entry; -2 from the end is the image's own size
    int grid;  // merge entry
    int cop;
  };
  const Case cases[] = {{"A4, JPEG", 4, 0, 4},
                        {"A4, four a page, LZW", 4, 3, 5},
                        {"own size, Flate", PageSizeEntryCount() - 2, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun runs[2];
    for (const bool anyThread : {false, true}) {
      ConversionSettings s;
      s.Size = c.size;
      s.Merge = c.grid;
      s.Cop = c.cop;
      ApplyPageSizeRule(s);
      const std::string out = dir.File(anyThread ? "ahead.pdf" : "inline.pdf");
      auto reader = std::make_shared<WatchedLoader>(anyThread);
      ConversionJob job(entries, s, out);
      job.SetDeterministicForTests(true);
      job.SetEntryReader(reader);
      runs[anyThread].Result = job.Run();
      runs[anyThread].Bytes = test::ReadFileText(out);
      // Two threads read a grid's entries; own-size pages are read one ahead.
      EXPECT_LE(reader->MostAtOnce(), c.size == PageSizeEntryCount() - 2 ? 1 : 2);
      std::vector<std::string> read = reader->Order(), listed;
      for (const ImageListItem& entry : entries) listed.push_back(entry.FilePath);
      std::sort(read.begin(), read.end());
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(read, listed);
      const bool offTheJobsThread = reader->Threads().count(std::this_thread::get_id()) == 0;
      EXPECT_EQ(offTheJobsThread, anyThread);
    }
    ASSERT_TRUE(runs[1].Result.Ok()) << runs[1].Result.Detail;
    EXPECT_TRUE(runs[0].Bytes == runs[1].Bytes);
    ASSERT_EQ(runs[1].Result.Unreadable.size(), 1u);
    EXPECT_EQ(runs[1].Result.Unreadable[0].Index, 2);
    EXPECT_EQ(runs[1].Result.Unreadable[0].Reason, ReadFailure::NoSuchFile);
    EXPECT_EQ(runs[0].Result.PageCount, runs[1].Result.PageCount);
  }
}

TEST(WorkAhead, ACancelStopsTheReadsAndKeepsTheOldFile) {
  TempDir dir;
  test::WriteJpeg(dir.File("a.jpg"), 1200, 800);
  const std::string old = dir.File("old.pdf");
  test::WriteFileBytes(old, {'o', 'l', 'd'});
  std::atomic<bool> cancel{false};
  auto reader = std::make_shared<WatchedLoader>(true, &cancel);
  ConversionJob job(std::vector<ImageListItem>(20, MakeImageListItem(dir.File("a.jpg"), 0, 1)),
                    ConversionSettings{}, old);
  job.SetEntryReader(reader);
  job.SetCancelFlag(&cancel);
  job.SetProgress([&cancel](int done, int) {
    if (done == 3) cancel = true;
  });
  const ConversionResult result = job.Run();
  EXPECT_EQ(result.Failure, ConversionFailure::Cancelled);
  EXPECT_EQ(test::ReadFileText(old), "old");
  // The cancel came while the third image was taken: at most the two after
  // it had been started.
  EXPECT_LE(reader->Order().size(), 5u);
}

// Two frames that together would pass the memory budget are not read side
// by side; the same frames under a roomy budget give the same file.
TEST(WorkAhead, FramesThatTogetherPassTheBudgetAreReadOneAtATime) {
  TempDir dir;
  std::vector<ImageListItem> entries;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
    test::WritePng(dir.File(name), 1000, 800, PngKind::Rgb, 0x336699);
    entries.push_back(MakeImageListItem(dir.File(name), 0, 1));
  }
  std::string bytes[2];
  for (const int budgetMiB : {4, 256}) {  // a frame guessed at 3.2 MB
    ConversionSettings settings;
    settings.JpegMemoryBudgetMiB = budgetMiB;
    ApplyPageSizeRule(settings);
    const std::string out = dir.File("out.pdf");
    auto reader = std::make_shared<WatchedLoader>(true);
    ConversionJob job(entries, settings, out);
    job.SetDeterministicForTests(true);
    job.SetEntryReader(reader);
    ASSERT_TRUE(job.Run().Ok());
    if (budgetMiB == 4) EXPECT_EQ(reader->MostAtOnce(), 1);
    bytes[budgetMiB == 4] = test::ReadFileText(out);
  }
  EXPECT_TRUE(bytes[0] == bytes[1]);
}

// Entries finish in any order and are taken in the list's, each worked on
// by the thread it was given to, in order; an entry's exception comes where
// it is taken, and the later ones still come.
TEST(WorkAhead, TakesInOrderAndRethrowsWhereTaken) {
  const std::vector<int> workerOf = {0, 1, 1, 0, 1, 0};
  std::mutex mutex;
  std::vector<std::vector<int>> seen(2);
  WorkAhead<int> ahead(workerOf, 3, [&](int index, int worker) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen[static_cast<size_t>(worker)].push_back(index);
    }
    // Thread 0's entries take longer, so thread 1's finish first.
    if (worker == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (index == 3) throw std::logic_error("a bug");
    return index * 10 + worker;
  });
  EXPECT_EQ(ahead.Take(), 0);
  EXPECT_EQ(ahead.Take(), 11);
  EXPECT_EQ(ahead.Take(), 21);
  EXPECT_THROW(ahead.Take(), std::logic_error);
  EXPECT_EQ(ahead.Take(), 41);
  EXPECT_EQ(ahead.Take(), 50);
  EXPECT_THROW(ahead.Take(), std::logic_error);  // past the last entry
  EXPECT_EQ(seen[0], (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(seen[1], (std::vector<int>{1, 2, 4}));
}

// No entry starts `ahead` or more entries past those taken, and none after
// a cancel; one the cancel kept from starting gives nothing.
TEST(WorkAhead, StartsNoFurtherThanAheadAndNothingAfterACancel) {
  std::atomic<bool> cancel{false};
  std::atomic<int> started{0};
  WorkAhead<int> ahead(
      {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 3,
      [&started](int index, int) {
        ++started;
        return index;
      },
      CancelToken(&cancel));
  const auto settle = [&started](int expected) {
    for (int wait = 0; wait < 1000 && started.load() < expected; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room to go too far
  };
  settle(3);
  EXPECT_EQ(started.load(), 3);
  EXPECT_EQ(ahead.Take(), 0);
  settle(4);
  EXPECT_EQ(started.load(), 4);
  cancel = true;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ahead.Take(), i);
  EXPECT_EQ(ahead.Take(), std::nullopt);
  EXPECT_EQ(started.load(), 4);
}

}  // namespace
}  // namespace pictavo

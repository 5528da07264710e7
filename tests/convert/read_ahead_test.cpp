/*
 * Tests ReadAhead, which reads the next entry while the conversion job works. WatchedLoader wraps
 * the real loader and either allows reads on any thread or keeps them on the thread calling Run.
 * The first test checks that both modes write identical PDF bytes, never overlap reads and read in
 * list order. The second checks that a cancel stops reading and leaves the old output file intact.
 * The last two drive ReadAhead directly with a lambda reader, checking that each Start must be
 * followed by a Take, that reader exceptions are passed on, and that each read's request and notes
 * stay with it.
 */
#include "convert/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
// many at a time it reads.
class WatchedLoader final : public EntryReader {
 public:
  // The cancel flag is passed on to the real loader built by MakeLoaderEntryReader.
  WatchedLoader(bool anyThread, const std::atomic<bool>* cancel = nullptr)
      : m_anyThread(anyThread), m_loader(MakeLoaderEntryReader(cancel)) {}
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    // The atomic counter rises before the real read and falls after it, so m_mostAtOnce records
    // the largest number of overlapping reads. The mutex guards the set, the order and the
    // maximum, which any reading thread may write.
    const int running = ++m_running;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_threads.insert(std::this_thread::get_id());
      m_mostAtOnce = std::max(m_mostAtOnce, running);
      m_order.push_back(entry.FilePath);
    }
    // The real read runs outside the lock, so overlapping reads would truly overlap and show in
    // the count.
    std::optional<EntryReadError> error = m_loader->Read(entry, request, bitmap, notes);
    --m_running;
    return error;
  }
  // The job consults this to decide whether reads may leave its own thread; the test checks that
  // against the observed thread ids.
  bool ReadsOnAnyThread() const override { return m_anyThread; }
  // These getters take no lock, so the tests call them only after Run has returned.
  std::set<std::thread::id> Threads() const { return m_threads; }
  std::vector<std::string> Order() const { return m_order; }
  int MostAtOnce() const { return m_mostAtOnce; }

 private:
  bool m_anyThread;
  std::unique_ptr<EntryReader> m_loader;
  // These members are mutable because Read is const.
  mutable std::atomic<int> m_running{0};
  mutable std::mutex m_mutex;
  mutable std::set<std::thread::id> m_threads;
  mutable std::vector<std::string> m_order;
  mutable int m_mostAtOnce = 0;
};

// Keeps the result and the written file of one run, so the two threading modes can be compared.
struct JobRun {
  ConversionResult Result;
  std::string Bytes;
};

TEST(ReadAhead, TheJobWritesTheSameFileWhicheverThreadReads) {
  TempDir dir;
  test::WriteJpeg(dir.File("a.jpg"), 900, 600);
  test::WritePng(dir.File("b.png"), 300, 500, PngKind::Rgba, 0x2080C0, 128);
  test::WriteJpeg(dir.File("c.jpg"), 40, 30);
  test::WriteTiffPages(dir.File("d.tif"), {{60, 80}, {80, 60}});
  std::vector<ImageListItem> entries;
  for (const char* name : {"a.jpg", "b.png", "missing.png", "c.jpg"})
    entries.push_back(MakeImageListItem(dir.File(name), 0, 1));
  entries.push_back(MakeImageListItem(dir.File("d.tif"), 1, 2));
  // The extra quarter turn puts rotation into the compared output as well.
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
    // The array is indexed by the bool: runs[0] is the run that reads inline, and runs[1] the run
    // that reads ahead.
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
      // Deterministic output is what makes the byte-for-byte comparison of the two PDFs
      // meaningful.
      job.SetDeterministicForTests(true);
      job.SetEntryReader(reader);
      runs[anyThread].Result = job.Run();
      runs[anyThread].Bytes = test::ReadFileText(out);
      // Even when reading ahead, reads never overlap, and they follow list order, including the
      // missing file.
      EXPECT_EQ(reader->MostAtOnce(), 1);
      ASSERT_EQ(reader->Order().size(), entries.size());
      for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(reader->Order()[i], entries[i].FilePath);
      // Run executes on the test thread, so a read seen on it was not handed off.
      const bool offTheJobsThread = reader->Threads().count(std::this_thread::get_id()) == 0;
      EXPECT_EQ(offTheJobsThread, anyThread);
    }
    ASSERT_TRUE(runs[1].Result.Ok()) << runs[1].Result.Detail;
    // EXPECT_TRUE on the comparison avoids printing both whole PDF files when they differ.
    EXPECT_TRUE(runs[0].Bytes == runs[1].Bytes);
    ASSERT_EQ(runs[1].Result.Unreadable.size(), 1u);
    // Index 2 is missing.png, the third entry, which was never written.
    EXPECT_EQ(runs[1].Result.Unreadable[0].Index, 2);
    EXPECT_EQ(runs[1].Result.Unreadable[0].Reason, ReadFailure::NoSuchFile);
    EXPECT_EQ(runs[0].Result.PageCount, runs[1].Result.PageCount);
  }
}

TEST(ReadAhead, ACancelStopsTheReadsAndKeepsTheOldFile) {
  TempDir dir;
  test::WriteJpeg(dir.File("a.jpg"), 1200, 800);
  const std::string old = dir.File("old.pdf");
  test::WriteFileBytes(old, {'o', 'l', 'd'});
  std::atomic<bool> cancel{false};
  auto reader = std::make_shared<WatchedLoader>(true, &cancel);
  // Twenty copies of one entry leave plenty of reads outstanding when the cancel arrives.
  ConversionJob job(std::vector<ImageListItem>(20, MakeImageListItem(dir.File("a.jpg"), 0, 1)),
                    ConversionSettings{}, old);
  job.SetEntryReader(reader);
  job.SetCancelFlag(&cancel);
  // The progress callback raises the same flag the reader holds, once three entries are done.
  job.SetProgress([&cancel](int done, int) {
    if (done == 3) cancel = true;
  });
  const ConversionResult result = job.Run();
  EXPECT_EQ(result.Failure, ConversionFailure::Cancelled);
  EXPECT_EQ(test::ReadFileText(old), "old");
  // The third image was being read ahead when the cancel came.
  EXPECT_LE(reader->Order().size(), 3u);
}

TEST(ReadAhead, AFailingReadIsRethrownWhereItIsTaken) {
  // The reader throws for the path "bug" and otherwise fills a 2 x 3 gray bitmap.
  ReadAhead ahead([](const ImageListItem& entry, const EntryReadRequest&, Bitmap& bitmap,
                     EntryReadNotes&) -> std::optional<EntryReadError> {
    if (entry.FilePath == "bug") throw std::logic_error("a bug");
    bitmap.Allocate(2, 3, PixelFormat::pf8g);
    return std::nullopt;
  });
  const ImageListItem good = MakeImageListItem("good", 0, 1);
  const ImageListItem bug = MakeImageListItem("bug", 0, 1);
  Bitmap bitmap;
  EntryReadNotes notes;
  EXPECT_THROW(ahead.Take(bitmap, notes), std::logic_error);  // nothing started
  ahead.Start(good, {});
  EXPECT_THROW(ahead.Start(bug, {}), std::logic_error);  // the last read not taken
  // An empty optional means no error; the height of 3 comes from the good read, which the refused
  // Start did not replace.
  EXPECT_FALSE(ahead.Take(bitmap, notes));
  EXPECT_EQ(bitmap.Height(), 3);
  ahead.Start(bug, {});
  // The exception raised inside the reader surfaces at Take, not at Start.
  EXPECT_THROW(ahead.Take(bitmap, notes), std::logic_error);
  ahead.Start(good, {});  // still serves after a failure
  EXPECT_FALSE(ahead.Take(bitmap, notes));
}

// Each read sees the request it was started with, and its notes reach the
// taker with its frame, not with the next read's.
TEST(ReadAhead, CarriesEachReadsRequestAndNotes) {
  // The bitmap is sized from the request's hints, and EndedEarly is set only for "short", so each
  // Take shows whose request and notes it received.
  ReadAhead ahead([](const ImageListItem& entry, const EntryReadRequest& request, Bitmap& bitmap,
                     EntryReadNotes& notes) -> std::optional<EntryReadError> {
    bitmap.Allocate(request.SizeHintWidth, request.SizeHintHeight, PixelFormat::pf8g);
    notes.EndedEarly = entry.FilePath == "short";
    return std::nullopt;
  });
  const ImageListItem whole = MakeImageListItem("whole", 0, 1);
  const ImageListItem cut = MakeImageListItem("short", 0, 1);
  EntryReadRequest small;
  small.SizeHintWidth = 4;
  small.SizeHintHeight = 5;
  EntryReadRequest large = small;
  large.SizeHintWidth = 40;
  Bitmap bitmap;
  EntryReadNotes notes;
  ahead.Start(cut, small);
  ASSERT_FALSE(ahead.Take(bitmap, notes));
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_TRUE(notes.EndedEarly);
  // The same notes object is reused, so the false below shows that the second read's notes
  // replaced those of the first.
  ahead.Start(whole, large);
  ASSERT_FALSE(ahead.Take(bitmap, notes));
  EXPECT_EQ(bitmap.Width(), 40);
  EXPECT_FALSE(notes.EndedEarly);
}

}  // namespace
}  // namespace pictavo

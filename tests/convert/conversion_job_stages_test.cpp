/*
 * Checks how a ConversionJob moves each entry through its reading, preparing, encoding and saving
 * stages. One test swaps in a reader that arms a single pixel-store failure after reading a chosen
 * file, so the turn or resize that follows runs out of memory and must be reported against that
 * entry. Another records every stage callback and compares the order for one and for two images a
 * page. The last raises the cancel flag from inside the stage callback at each stage in turn and
 * checks that the run stops there and the old output is left as it was.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imaging/bitmap.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::PngKind;
using test::TempDir;
using Stage = std::pair<int, ConversionStage>;

// One-letter aliases keep the expected stage lists below short enough to read as a sequence.
constexpr auto R = ConversionStage::Reading;
constexpr auto P = ConversionStage::Preparing;
constexpr auto E = ConversionStage::Encoding;
constexpr auto S = ConversionStage::Saving;

// The angle is added to the item's FrameAngle rather than assigned, so any angle MakeImageListItem
// already set is kept.
ImageListItem Entry(const std::string& path, int angle = 0) {
  ImageListItem item = MakeImageListItem(path, 0, 1);
  item.FrameAngle += angle;
  return item;
}

// Reads through the loader; after reading `target` the next pixel store
// made on this thread fails, so the turn or the resize that follows runs out
// of memory.
class StarvingReader final : public EntryReader {
 public:
  explicit StarvingReader(std::string target) : m_target(std::move(target)) {}
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    auto error = m_loader->Read(entry, request, bitmap, notes);
    // The failure is armed only after a successful read of the target, so other entries, and a
    // target whose read itself failed, never trigger it.
    if (!error && entry.FilePath == m_target) FailPixelStoreForTesting(1);
    return error;
  }

 private:
  std::string m_target;
  // Declared after m_target and built by its initializer, so every reader carries its own loader
  // to delegate to.
  std::unique_ptr<EntryReader> m_loader = MakeLoaderEntryReader();
};

TEST(ConversionJobStages, OutOfMemoryInTurnOrResizeNamesTheEntry) {
  TempDir dir;
  test::WritePng(dir.File("small.png"), 40, 30, PngKind::Rgb, 0x336699);
  test::WriteJpeg(dir.File("big.jpg"), 3000, 2000);
  test::WritePng(dir.File("good.png"), 20, 20, PngKind::Rgb, 0x112233);
  struct Case {
    const char* what;
    std::string file;
    int angle;
    bool alone;  // the starved entry is the only one
  };
  // Turns at 90 and at 30 degrees both need a new pixel store for the small image, while the 3000
  // x 2000 image at quality 0 must be resampled down to its placed size; either store is the one
  // that fails.
  const Case cases[] = {
      {"turn", dir.File("small.png"), 90, false},
      {"turn at an odd angle", dir.File("small.png"), 30, false},
      {"resize", dir.File("big.jpg"), 0, false},
      {"resize, nothing else to show", dir.File("big.jpg"), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = dir.File("out.pdf");
    // Writing "old" first lets the single-entry case prove that a run with nothing to show keeps
    // the previous file.
    test::WriteFileBytes(output, {'o', 'l', 'd'});
    std::vector<ImageListItem> entries = {Entry(c.file, c.angle)};
    if (!c.alone) entries.push_back(Entry(dir.File("good.png")));
    ConversionSettings settings;
    // Quality 0 asks for pixels no larger than the placed size, which forces the resize of the
    // large image.
    settings.JPEGQuality = 0;
    ApplyPageSizeRule(settings);
    ConversionJob job(entries, settings, output);
    job.SetEntryReader(std::make_shared<StarvingReader>(c.file));
    const ConversionResult result = job.Run();
    // Disarms a failure that was not used up, so it cannot leak into the next case on this thread.
    FailPixelStoreForTesting(0);

    ASSERT_EQ(result.Unreadable.size(), 1u);
    // The starved entry keeps its own index 0 and path, even though the failure happened after a
    // successful read.
    EXPECT_EQ(result.Unreadable[0].Index, 0);
    EXPECT_EQ(result.Unreadable[0].Path, c.file);
    EXPECT_EQ(result.Unreadable[0].Reason, ReadFailure::OutOfMemory);
    EXPECT_NE(result.Failure, ConversionFailure::SaveFailed);
    if (c.alone) {
      EXPECT_EQ(result.Outcome(), ConversionOutcome::NothingWritten);
      EXPECT_EQ(test::ReadFileText(output), "old");
    } else {
      EXPECT_EQ(result.Outcome(), ConversionOutcome::WrittenWithUnreadable) << result.Detail;
      // Two pages: the starved entry still takes its page, as an empty slot, alongside good.png.
      EXPECT_EQ(result.PageCount, 2);
    }
  }
}

TEST(ConversionJobStages, EachEntryPassesThroughTheStagesInOrder) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  struct Case {
    const char* what;
    int rows, columns;
    std::vector<Stage> stages;
  };
  // With one image a page each entry is read, prepared and encoded before the next begins; with
  // two a page both entries of a page are read and prepared before either is encoded, and the
  // third entry starts a new page. Saving is reported once, with entry -1.
  const Case cases[] = {
      {"one a page",
       1,
       1,
       {{0, R}, {0, P}, {0, E}, {1, R}, {1, P}, {1, E}, {2, R}, {2, P}, {2, E}, {-1, S}}},
      {"two a page",
       1,
       2,
       {{0, R}, {0, P}, {1, R}, {1, P}, {0, E}, {1, E}, {2, R}, {2, P}, {2, E}, {-1, S}}},
  };
  for (const Case& c : cases) {
    ConversionSettings settings;
    settings.Merge = MergeIndexFor(c.rows, c.columns);
    ApplyPageSizeRule(settings);
    // Three copies of the same entry give three distinct indexes, so the stage list shows order
    // rather than file identity.
    ConversionJob job(std::vector<ImageListItem>(3, Entry(dir.File("a.png"))), settings,
                      dir.File("out.pdf"));
    std::vector<Stage> stages;
    job.SetStageProgress(
        [&](int entry, ConversionStage stage) { stages.emplace_back(entry, stage); });
    ASSERT_TRUE(job.Run().Ok()) << c.what;
    EXPECT_EQ(stages, c.stages) << c.what;
  }
}

// A cancel at any stage of the first entry ends the run as cancelled, with
// nothing more done and the old file as it was. A reader deaf to the flag
// stands for a read ahead that finishes just after the cancel came.
TEST(ConversionJobStages, CancelAtAnyStageEndsTheRunThere) {
  TempDir dir;
  test::WriteJpeg(dir.File("big.jpg"), 3000, 2000);
  // Each of the eight runs starts from a fresh "old" file and a fresh job with two large entries,
  // so there is always a second entry that must not be started.
  for (bool deafReader : {false, true})
    for (ConversionStage when : {R, P, E, S}) {
      SCOPED_TRACE(deafReader ? "reader deaf to the cancel" : "the job's own reader");
      const std::string output = dir.File("out.pdf");
      test::WriteFileBytes(output, {'o', 'l', 'd'});
      std::atomic<bool> cancel{false};
      // Default settings are used here without ApplyPageSizeRule; only the stopping point matters,
      // not the layout.
      ConversionJob job(std::vector<ImageListItem>(2, Entry(dir.File("big.jpg"))),
                        ConversionSettings{}, output);
      std::vector<Stage> stages;
      job.SetStageProgress([&](int entry, ConversionStage stage) {
        stages.emplace_back(entry, stage);
        // The flag is raised from inside the callback for the stage under test, so the job must
        // check it right after reporting that stage.
        if (stage == when) cancel = true;
      });
      job.SetCancelFlag(&cancel);
      // Replacing the job's own reader with a plain loader reader gives a read that ignores the
      // flag, which the job must still catch once the read returns.
      if (deafReader) job.SetEntryReader(MakeLoaderEntryReader());
      const ConversionResult result = job.Run();
      EXPECT_EQ(result.Failure, ConversionFailure::Cancelled) << static_cast<int>(when);
      ASSERT_FALSE(stages.empty());
      // The last recorded stage being the cancelled one shows no later stage, and no stage of the
      // second entry, was begun.
      EXPECT_EQ(stages.back().second, when) << "nothing is started after the cancel";
      EXPECT_EQ(test::ReadFileText(output), "old");
    }
}

}  // namespace
}  // namespace pictavo

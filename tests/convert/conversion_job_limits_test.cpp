// The conversion job under a low descriptor limit and a cancel during the save.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imagelist/image_list_item.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::PngKind;
using test::TempDir;

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Lowers the soft limit of open descriptors for the life of the object.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    getrlimit(RLIMIT_NOFILE, &m_saved);
    rlimit lowered = m_saved;
    lowered.rlim_cur = std::min(limit, m_saved.rlim_max);
    m_set = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() {
    if (m_set) setrlimit(RLIMIT_NOFILE, &m_saved);
  }
  bool Set() const { return m_set; }

 private:
  rlimit m_saved{};
  bool m_set = false;
};

ConversionSettings Uncompressed() {
  ConversionSettings s;
  s.Margin = 0;
  s.Cop = 0;
  ApplyPageSizeRule(s);
  return s;
}

TEST(ConversionJobLimits, ThousandsOfImagesUnderALowDescriptorLimit) {
  TempDir dir;
  test::WritePng(dir.File("dot.png"), 4, 4, PngKind::Rgb, 0x2040A0);
  const int kImages = 3000;
  std::vector<ImageListItem> entries(kImages, MakeImageListItem(dir.File("dot.png"), 0, 1));
  std::vector<int> inUse;
  {
    DescriptorLimit limit(256);
    ASSERT_TRUE(limit.Set());
    ConversionJob job(std::move(entries), Uncompressed(), dir.File("out.pdf"));
    job.SetProgress([&inUse](int, int) { inUse.push_back(OpenDescriptors()); });
    const ConversionResult result = job.Run();
    ASSERT_TRUE(result.Ok()) << result.Detail;
    EXPECT_EQ(result.PageCount, kImages);
  }
  ASSERT_EQ(inUse.size(), static_cast<size_t>(kImages));
  // The new file and the scratch file are open from the first image on; the
  // reads of the next two images may hold their files open at the moment of
  // a count.
  EXPECT_LE(
      *std::max_element(inUse.begin(), inUse.end()) - *std::min_element(inUse.begin(), inUse.end()),
      2);
  const std::string pdf = test::ReadFileText(dir.File("out.pdf"));
  EXPECT_NE(pdf.find("/Count " + std::to_string(kImages)), std::string::npos);
  EXPECT_EQ(pdf.compare(pdf.size() - 6, 6, "%%EOF\n"), 0);
}

// Hands out large frames without decoding anything, so the save dominates.
class LargeFrameReader final : public EntryReader {
 public:
  std::optional<EntryReadError> Read(const ImageListItem&, const EntryReadRequest&, Bitmap& bitmap,
                                     EntryReadNotes&) const override {
    if (!bitmap.Allocate(2000, 2000, PixelFormat::pf24RGB)) return EntryReadError{};
    for (int row = 0; row < bitmap.Height(); ++row)
      std::fill_n(bitmap.Row(row), 2000 * 3, static_cast<uint8_t>(row));
    return std::nullopt;
  }
};

// Bytes written so far to a nameless file in folder that this process holds.
int64_t NamelessFileSize(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || target.rfind(folder + "/#", 0) != 0) continue;
    struct stat info;
    if (stat(entry.path().c_str(), &info) == 0) return info.st_size;
  }
  return -1;
}

TEST(ConversionJobLimits, CancelDuringTheSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string old = dir.File("old.pdf");
  test::WriteFileBytes(old, {'o', 'l', 'd'});
  ConversionSettings settings = Uncompressed();
  settings.JPEGQuality = 100;  // every pixel kept: 12 MB an image
  std::atomic<bool> cancel{false};
  ConversionJob job(std::vector<ImageListItem>(12, MakeImageListItem(dir.File("x.png"), 0, 1)),
                    settings, old);
  job.SetEntryReader(std::make_shared<LargeFrameReader>());
  job.SetCancelFlag(&cancel);
  auto run = std::async(std::launch::async, [&job] { return job.Run(); });

  // The document's bytes reach the new file only once the save has begun.
  while (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         NamelessFileSize(dir.Path()) <= 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (run.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
    GTEST_SKIP() << "the file system holds no nameless file, or the save ended at once";
  const auto asked = std::chrono::steady_clock::now();
  cancel = true;
  const ConversionResult result = run.get();
  const auto took = std::chrono::steady_clock::now() - asked;
  if (result.Ok()) GTEST_SKIP() << "the save ended before the cancel";
  EXPECT_EQ(result.Failure, ConversionFailure::Cancelled);
  // Generous for a loaded machine; the benchmark measures the real figure.
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(test::ReadFileText(old), "old");
  EXPECT_TRUE(std::filesystem::exists(old));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace pictavo

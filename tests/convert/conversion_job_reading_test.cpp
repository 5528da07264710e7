#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imagelist/image_list.h"
#include "support/convert_fixtures.h"
#include "support/metafile_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::PdfLayout;
using test::PngKind;
using test::TempDir;

ConversionSettings Page(int size, int merge = 0) {
  ConversionSettings s;
  s.Size = size;
  s.Merge = merge;
  s.Margin = 0;
  s.JPEGQuality = 100;  // every read pixel reaches the file
  ApplyPageSizeRule(s);
  return s;
}

ConversionSettings OwnSize() { return Page(PageSizeEntryCount() - 2); }

ConversionSettings Custom(int width, int height) {
  ConversionSettings s = Page(PageSizeEntryCount() - 1);
  s.Width = width;
  s.Height = height;
  ApplyPageSizeRule(s);
  return s;
}

ConversionSettings Landscape(ConversionSettings s) {
  s.Hor = true;
  ApplyPageSizeRule(s);
  return s;
}

ConversionResult Convert(std::vector<ImageListItem> entries, const ConversionSettings& settings,
                         const std::string& output,
                         std::shared_ptr<const EntryReader> reader = nullptr) {
  ConversionJob job(std::move(entries), settings, output);
  job.SetDeterministicForTests(true);
  if (reader) job.SetEntryReader(std::move(reader));
  return job.Run();
}

// Small gray frames; remembers what each read was asked and marks the
// entries of the named files as ended early.
class NotingReader final : public EntryReader {
 public:
  explicit NotingReader(std::vector<std::string> cut = {}) : m_cut(std::move(cut)) {}
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(request);
    }
    bitmap.Allocate(8, 6, PixelFormat::pf24RGB);
    for (int y = 0; y < 6; ++y) std::fill_n(bitmap.Row(y), 8 * 3, 0x80);
    notes.EndedEarly = std::find(m_cut.begin(), m_cut.end(), entry.FilePath) != m_cut.end();
    return std::nullopt;
  }
  bool ReadsOnAnyThread() const override { return true; }
  std::vector<EntryReadRequest> Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

 private:
  std::vector<std::string> m_cut;
  mutable std::mutex m_mutex;
  mutable std::vector<EntryReadRequest> m_requests;
};

// Every read is told the pixels its slot holds at 300 dpi, rounded up and
// kept within what a metafile renderer can draw; own-size pages follow the
// image, so there is no slot to tell.
TEST(ConversionJobReading, EachReadIsToldItsSlotAt300Dpi) {
  TempDir dir;
  struct Case {
    const char* name;
    ConversionSettings settings;
    int width, height;
  };
  const Case cases[] = {
      {"A4", Page(4), 2480, 3509},                                // 595 x 842 pt
      {"A4 landscape", Landscape(Page(4)), 3509, 2480},           //
      {"A4 in 2 x 2", Page(4, MergeIndexFor(2, 2)), 1238, 1755},  // 297 x 421 pt slots
      {"A4 with 1 cm margins",
       [] {
         ConversionSettings s = Page(4);
         s.Margin = 1;
         return s;
       }(),
       2246, 3275},                                            // 539 x 786 pt
      {"a long custom page", Custom(10000, 100), 32767, 417},  // 41667 capped
      {"own size", OwnSize(), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = std::make_shared<NotingReader>();
    const std::vector<ImageListItem> entries(3, MakeImageListItem(dir.File("a.png"), 0, 1));
    ASSERT_TRUE(Convert(entries, c.settings, dir.File("out.pdf"), reader).Ok());
    const std::vector<EntryReadRequest> requests = reader->Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const EntryReadRequest& request : requests) {
      EXPECT_EQ(request.SizeHintWidth, c.width);
      EXPECT_EQ(request.SizeHintHeight, c.height);
    }
  }
}

// Within what the page's JPEG coding moves a colour.
bool Near(uint32_t rgb, uint32_t expected) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((rgb >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > 12) return false;
  }
  return true;
}

// A metafile fills its slot at 300 dpi instead of keeping its own small
// size; on an own-size page it keeps its own size (96 dpi here).
TEST(ConversionJobReading, AMetafileIsDrawnAtItsSlotsSize) {
  TempDir dir;
  test::WriteFileBytes(dir.File("halves.wmf"), test::MakeWmf());
  struct Case {
    const char* name;
    ConversionSettings settings;
    int width, height;
  };
  const Case cases[] = {
      {"A4", Page(4), 2480, 1240},
      {"A4 in 2 x 2", Page(4, MergeIndexFor(2, 2)), 1238, 619},
      {"own size", OwnSize(), 96, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir.File("out.pdf");
    const std::vector<ImageListItem> entries(2, MakeImageListItem(dir.File("halves.wmf"), 0, 1));
    const ConversionResult result = Convert(entries, c.settings, output);
    ASSERT_EQ(result.Outcome(), ConversionOutcome::AllConverted);
    const PdfLayout pdf = test::ReadPdfLayout(output);
    ASSERT_FALSE(pdf.Pages.empty());
    ASSERT_FALSE(pdf.Pages[0].Images.empty());
    const test::PdfImage& image = pdf.Images.at(pdf.Pages[0].Images[0].Name);
    EXPECT_EQ(image.Width, c.width);
    EXPECT_EQ(image.Height, c.height);
    const test::RenderedPage page = test::RenderPage(output, 1);
    if (page.Width == 0) continue;  // no renderer here
    const auto& placed = pdf.Pages[0].Images[0];
    const int y = static_cast<int>(placed.Y + placed.Height / 2);
    EXPECT_TRUE(Near(page.At(static_cast<int>(placed.X + placed.Width / 4), y), 0xFF0000));
    EXPECT_TRUE(Near(page.At(static_cast<int>(placed.X + placed.Width * 3 / 4), y), 0x0000FF));
  }
}

// A file that stops short is converted with the rest of its page white and
// named in the result; it is no unreadable entry.
TEST(ConversionJobReading, FilesThatEndEarlyAreConvertedAndNamed) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 40, 30, PngKind::Rgb, 0x336699);
  test::WriteJpeg(dir.File("cut.jpg"), 64, 256, 90);
  std::filesystem::resize_file(dir.File("cut.jpg"),
                               std::filesystem::file_size(dir.File("cut.jpg")) / 2);
  for (const bool several : {false, true}) {  // without and with the read-ahead
    SCOPED_TRACE(several ? "several entries" : "one entry");
    std::vector<ImageListItem> entries;
    if (several) entries.push_back(MakeImageListItem(dir.File("a.png"), 0, 1));
    entries.push_back(MakeImageListItem(dir.File("cut.jpg"), 0, 1));
    const ConversionResult result = Convert(entries, Page(4), dir.File("out.pdf"));
    EXPECT_EQ(result.Outcome(), ConversionOutcome::AllConverted);
    EXPECT_EQ(result.PageCount, static_cast<int>(entries.size()));
    ASSERT_EQ(result.EndedEarly.size(), 1u);
    EXPECT_EQ(result.EndedEarly[0].Index, several ? 1 : 0);
    EXPECT_EQ(result.EndedEarly[0].Path, dir.File("cut.jpg"));
    EXPECT_EQ(result.EndedEarly[0].Frame, -1);
  }

  // A frame of a file of several frames is named by its frame.
  auto reader = std::make_shared<NotingReader>(std::vector<std::string>{dir.File("scan.tif")});
  const std::vector<ImageListItem> entries = {MakeImageListItem(dir.File("a.png"), 0, 1),
                                              MakeImageListItem(dir.File("scan.tif"), 0, 3),
                                              MakeImageListItem(dir.File("scan.tif"), 2, 3)};
  const ConversionResult result = Convert(entries, Page(4), dir.File("out.pdf"), reader);
  EXPECT_EQ(result.Outcome(), ConversionOutcome::AllConverted);
  ASSERT_EQ(result.EndedEarly.size(), 2u);
  EXPECT_EQ(result.EndedEarly[0].Index, 1);
  EXPECT_EQ(result.EndedEarly[0].Frame, 0);
  EXPECT_EQ(result.EndedEarly[1].Index, 2);
  EXPECT_EQ(result.EndedEarly[1].Frame, 2);
}

}  // namespace
}  // namespace pictavo

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/page_setup.h"
#include "imagelist/image_list.h"
#include "support/convert_fixtures.h"
#include "support/loading_fixtures.h"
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
// entries of the named files as ended early. Starving: reads on the job's
// thread, where the next pixel store then fails, as when memory runs out.
class NotingReader final : public EntryReader {
 public:
  explicit NotingReader(std::vector<std::string> cut = {}, bool starving = false)
      : m_cut(std::move(cut)), m_starving(starving) {}
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(request);
    }
    bitmap.Allocate(8, 6, PixelFormat::pf24RGB);
    for (int y = 0; y < 6; ++y) std::fill_n(bitmap.Row(y), 8 * 3, 0x80);
    notes.EndedEarly = std::find(m_cut.begin(), m_cut.end(), entry.FilePath) != m_cut.end();
    if (m_starving) FailPixelStoreForTesting(1);
    return std::nullopt;
  }
  bool ReadsOnAnyThread() const override { return !m_starving; }
  std::vector<EntryReadRequest> Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

 private:
  std::vector<std::string> m_cut;
  bool m_starving;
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

  // One whose turn then runs out of memory has an empty slot: it is named
  // once, as unreadable.
  ImageListItem turned = MakeImageListItem(dir.File("cut.jpg"), 0, 1);
  turned.FrameAngle += 90;
  const ConversionResult starved =
      Convert({turned, MakeImageListItem(dir.File("a.png"), 0, 1)}, Page(4), dir.File("out.pdf"),
              std::make_shared<NotingReader>(std::vector<std::string>{turned.FilePath}, true));
  FailPixelStoreForTesting(0);
  EXPECT_EQ(starved.Outcome(), ConversionOutcome::WrittenWithUnreadable);
  ASSERT_EQ(starved.Unreadable.size(), 1u);
  EXPECT_EQ(starved.Unreadable[0].Reason, ReadFailure::OutOfMemory);
  EXPECT_TRUE(starved.EndedEarly.empty());
}

// The loader, noting the stored size each read reports for a frame that
// came smaller than stored.
class BudgetWatch final : public EntryReader {
 public:
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    std::optional<EntryReadError> error = m_loader->Read(entry, request, bitmap, notes);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delivered.push_back({bitmap.Width(), bitmap.Height()});
    m_stored.push_back({notes.StoredWidth, notes.StoredHeight});
    return error;
  }
  bool ReadsOnAnyThread() const override { return true; }
  std::vector<Size2> Delivered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
  }
  std::vector<Size2> Stored() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stored;
  }

 private:
  std::unique_ptr<EntryReader> m_loader = MakeLoaderEntryReader();
  mutable std::mutex m_mutex;
  mutable std::vector<Size2> m_delivered, m_stored;
};

// Peak signal-to-noise ratio of two renderings of a page inside a box, in
// decibels.
double Psnr(const test::RenderedPage& a, const test::RenderedPage& b,
            const test::PdfImagePlacement& box) {
  if (a.Width != b.Width || a.Height != b.Height || a.Rgb.empty()) return 0;
  double sum = 0;
  size_t count = 0;
  for (int y = static_cast<int>(box.Y) + 1; y + 1 < static_cast<int>(box.Y + box.Height); ++y)
    for (int x = static_cast<int>(box.X) + 1; x + 1 < static_cast<int>(box.X + box.Width); ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const size_t i = (static_cast<size_t>(y) * a.Width + x) * 3 + ch;
        const double d = a.Rgb[i] - b.Rgb[i];
        sum += d * d;
        ++count;
      }
  if (count == 0) return 0;
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * count / sum);
}

// A JPEG whose whole decode is over the budget comes at an eighth of its
// size no smaller than what the page keeps, so the page has the same image
// size, placement and nearly the same look as with every pixel decoded,
// however the entry is turned. Under the budget nothing changes, byte for
// byte.
TEST(ConversionJobReading, AJpegOverTheBudgetIsDecodedSmallerWithTheSamePage) {
  TempDir dir;
  struct Case {
    const char* name;
    int angle;
    int orientation;  // EXIF, with auto-orient on; 0: none
    int quality;
    int margin;
    int deliveredWidth, deliveredHeight;  // as stored, over a 1 MiB budget
  };
  // 1600 x 1200 takes 5.8 MB whole. On A4 it keeps 796 x 597 at quality 20
  // (so 1/2 is decoded: 800 x 600), 1077 x 808 at 50 (3/4) upright; 716 x
  // 954 when it stands on the page (5/8: 1000 x 750 as stored).
  const Case cases[] = {
      {"upright", 0, 0, 20, 0, 800, 600},
      {"upright, more kept", 0, 0, 50, 0, 1200, 900},
      {"with margins", 0, 0, 20, 1, 800, 600},
      {"turned a quarter", 90, 0, 20, 0, 1000, 750},
      {"upside down", 180, 0, 20, 0, 800, 600},
      {"stored sideways", 0, 6, 20, 0, 1000, 750},
      {"stored sideways and turned back", 270, 6, 20, 0, 800, 600},
      {"every pixel kept", 0, 0, 100, 0, 1600, 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::JpegOptions jpeg;
    jpeg.width = 1600;
    jpeg.height = 1200;
    jpeg.sample = [](int x, int y, int ch) {
      return static_cast<uint8_t>((x / 7 + y / 5 + ch * 80 + ((x / 40 + y / 40) % 2) * 90) & 0xFF);
    };
    if (c.orientation != 0) jpeg.exif = test::ExifWithOrientation(c.orientation);
    const std::string source = dir.File("photo.jpg");
    test::WriteFileBytes(source, test::MakeJpeg(jpeg));
    ImageListItem entry = MakeImageListItem(source, 0, 1);
    entry.FrameAngle += c.angle;

    ConversionSettings settings = Page(4);
    settings.JPEGQuality = c.quality;
    settings.Margin = c.margin;
    settings.AutoOrient = c.orientation != 0;
    std::map<int, std::string> files;
    for (const int budget : {0, 1, 256}) {
      settings.JpegMemoryBudgetMiB = budget;
      const std::string output = dir.File("budget" + std::to_string(budget) + ".pdf");
      auto watch = std::make_shared<BudgetWatch>();
      ASSERT_EQ(Convert({entry}, settings, output, watch).Outcome(),
                ConversionOutcome::AllConverted);
      files[budget] = output;
      ASSERT_EQ(watch->Stored().size(), 1u);
      const bool scaledHere = budget == 1 && c.deliveredWidth != 1600;
      EXPECT_EQ(watch->Stored()[0].Width, scaledHere ? 1600 : 0) << budget;
      EXPECT_EQ(watch->Stored()[0].Height, scaledHere ? 1200 : 0) << budget;
      EXPECT_EQ(watch->Delivered()[0].Width, budget == 1 ? c.deliveredWidth : 1600) << budget;
      EXPECT_EQ(watch->Delivered()[0].Height, budget == 1 ? c.deliveredHeight : 1200) << budget;
    }
    EXPECT_EQ(test::ReadFileText(files[256]), test::ReadFileText(files[0]));
    const PdfLayout whole = test::ReadPdfLayout(files[0]);
    const PdfLayout scaled = test::ReadPdfLayout(files[1]);
    ASSERT_EQ(whole.Pages.size(), 1u);
    ASSERT_EQ(scaled.Pages.size(), 1u);
    ASSERT_EQ(scaled.Pages[0].Images.size(), 1u);
    const auto& a = whole.Pages[0].Images[0];
    const auto& b = scaled.Pages[0].Images[0];
    EXPECT_DOUBLE_EQ(a.X, b.X);
    EXPECT_DOUBLE_EQ(a.Y, b.Y);
    EXPECT_DOUBLE_EQ(a.Width, b.Width);
    EXPECT_DOUBLE_EQ(a.Height, b.Height);
    EXPECT_EQ(whole.Images.at(a.Name).Width, scaled.Images.at(b.Name).Width);
    EXPECT_EQ(whole.Images.at(a.Name).Height, scaled.Images.at(b.Name).Height);
    const test::RenderedPage wholePage = test::RenderPage(files[0], 1);
    if (wholePage.Width == 0) continue;  // no renderer here
    EXPECT_GT(Psnr(wholePage, test::RenderPage(files[1], 1), a), 30.0);
  }
}

}  // namespace
}  // namespace pictavo

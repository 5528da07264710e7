/*
 * Checks the results of whole ConversionJob runs against the written PDF, read back through test
 * helpers that parse page sizes, image placements, embedded images, texts and document
 * information. Tests cover placement by the position setting, grids of several images a page,
 * pixel reduction by quality, own-size pages, page numbers and every compression setting, the
 * latter checked with qpdf and a rendered page where those tools exist. Custom EntryReader classes
 * script read failures, count reads, or hand out a frame and then starve the next pixel store, so
 * unreadable entries and out-of-memory cases can be forced. Other tests show that failures before
 * or during the run, and cancels, leave an existing output untouched and the folder free of extra
 * files.
 */
#include "convert/conversion_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "convert/conversion_messages.h"
#include "convert/page_setup.h"
#include "imagelist/image_list.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::PdfLayout;
using test::PngKind;
using test::TempDir;

// Single-frame by default; the angle is added to whatever FrameAngle the item already has.
ImageListItem Entry(const std::string& path, int frame = 0, int frames = 1, int angle = 0) {
  ImageListItem item = MakeImageListItem(path, frame, frames);
  item.FrameAngle += angle;
  return item;
}

// Margin defaults to 0 so placements in the tests measure from the page edge; ApplyPageSizeRule
// runs after the margin is set.
ConversionSettings A4(double margin = 0) {
  ConversionSettings s;
  s.Margin = margin;
  ApplyPageSizeRule(s);
  return s;
}

ConversionResult Convert(std::vector<ImageListItem> entries, const ConversionSettings& settings,
                         const std::string& output) {
  ConversionJob job(std::move(entries), settings, output);
  // Every run made through this helper has the deterministic test mode switched on; tests that
  // install their own reader or callbacks build the job themselves instead.
  job.SetDeterministicForTests(true);
  return job.Run();
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted so folder comparisons do not depend on the order the directory iterator returns.
  std::sort(names.begin(), names.end());
  return names;
}

// Compares exactly: the tests expect whole-point placements, with no tolerance.
void ExpectBox(const test::PdfImagePlacement& image, double x, double y, double w, double h) {
  EXPECT_DOUBLE_EQ(image.X, x);
  EXPECT_DOUBLE_EQ(image.Y, y);
  EXPECT_DOUBLE_EQ(image.Width, w);
  EXPECT_DOUBLE_EQ(image.Height, h);
}

TEST(ConversionJob, OneImageIsPlacedByThePositionSetting) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 200, 100, PngKind::Rgb, 0x2040C0);
  struct Case {
    int pos;
    double x, y;
  };
  // On the 595 x 842 page a 200 x 100 image is drawn at 200 x 100 points. The cases bear out a 3 x
  // 3 grid where pos % 3 picks the horizontal place and pos / 3 the vertical one: pos 4 gives (595
  // - 200) / 2 = 197.5 shown as 197 and (842 - 100) / 2 = 371, pos 8 gives 395 and 742, and pos 1
  // centres only horizontally.
  const Case cases[] = {{4, 197, 371}, {0, 0, 0}, {8, 395, 742}, {1, 197, 0}};
  for (const auto& c : cases) {
    ConversionSettings s = A4();
    s.Pos = c.pos;
    const ConversionResult result = Convert({Entry(dir.File("a.png"))}, s, dir.File("out.pdf"));
    ASSERT_TRUE(result.Ok()) << result.Detail;
    const PdfLayout pdf = test::ReadPdfLayout(dir.File("out.pdf"));
    ASSERT_EQ(pdf.Pages.size(), 1u);
    EXPECT_EQ(pdf.Pages[0].Width, 595);
    EXPECT_EQ(pdf.Pages[0].Height, 842);
    ASSERT_EQ(pdf.Pages[0].Images.size(), 1u);
    ExpectBox(pdf.Pages[0].Images[0], c.x, c.y, 200, 100);
  }
}

TEST(ConversionJob, FiveImagesTwoByTwoMakeTwoPages) {
  TempDir dir;
  std::vector<ImageListItem> entries;
  for (int i = 0; i < 5; ++i) {
    const std::string path = dir.File("i" + std::to_string(i) + ".png");
    test::WritePng(path, 100, 100, PngKind::Rgb, 0x804020);
    entries.push_back(Entry(path));
  }
  ConversionSettings s = A4();
  s.Merge = MergeIndexFor(2, 2);
  // Four images fill the first 2 x 2 page and the fifth starts a second page.
  ASSERT_TRUE(Convert(entries, s, dir.File("out.pdf")).Ok());
  const PdfLayout pdf = test::ReadPdfLayout(dir.File("out.pdf"));
  ASSERT_EQ(pdf.Pages.size(), 2u);
  ASSERT_EQ(pdf.Pages[0].Images.size(), 4u);
  // Cells of 297 x 421 pack to 200 x 200 in a 594 x 842 grid, centred.
  ExpectBox(pdf.Pages[0].Images[0], 197, 321, 100, 100);
  // The fourth image sits in the lower right cell, 100 points right of and above the first: 197 +
  // 100 = 297 and 321 + 100 = 421.
  ExpectBox(pdf.Pages[0].Images[3], 297, 421, 100, 100);
  ASSERT_EQ(pdf.Pages[1].Images.size(), 1u);
  // The empty second row has no height: centred on the whole printable area.
  ExpectBox(pdf.Pages[1].Images[0], 247, 371, 100, 100);
}

TEST(ConversionJob, PixelReductionByQuality) {
  TempDir dir;
  // A 3000 x 2000 image placed 595 points wide keeps the height 2000 * 595 / 3000 = 396.7, so 397
  // points, in every case.
  test::WriteJpeg(dir.File("big.jpg"), 3000, 2000);
  struct Case {
    int quality, w, h;
  };
  // Only the stored pixel size changes with quality: 0 gives one pixel per point, 20 gives 1076 x
  // 718, and 100 keeps all 3000 x 2000 pixels.
  const Case cases[] = {{0, 595, 397}, {20, 1076, 718}, {100, 3000, 2000}};
  for (const auto& c : cases) {
    ConversionSettings s = A4();
    s.JPEGQuality = c.quality;
    ASSERT_TRUE(Convert({Entry(dir.File("big.jpg"))}, s, dir.File("out.pdf")).Ok());
    const PdfLayout pdf = test::ReadPdfLayout(dir.File("out.pdf"));
    ASSERT_EQ(pdf.Pages.at(0).Images.size(), 1u);
    const auto& placed = pdf.Pages[0].Images[0];
    EXPECT_DOUBLE_EQ(placed.Width, 595);
    EXPECT_DOUBLE_EQ(placed.Height, 397);
    const test::PdfImage& image = pdf.Images.at(placed.Name);
    EXPECT_EQ(image.Width, c.w) << c.quality;
    EXPECT_EQ(image.Height, c.h) << c.quality;
    // The image is stored with DCT encoding whatever the quality.
    EXPECT_EQ(image.Filter, "DCTDecode");
  }
}

TEST(ConversionJob, OwnSizePagesFollowEachFrameAndItsTurn) {
  TempDir dir;
  test::WritePng(dir.File("wide.png"), 300, 200, PngKind::Rgb, 0x00FF00);
  test::WritePng(dir.File("small.png"), 40, 40, PngKind::Rgb, 0x00FF00);
  ConversionSettings s = A4(1);
  // The second-to-last page-size entry is the one under test here, where each page takes the size
  // of its own frame.
  s.Size = PageSizeEntryCount() - 2;
  s.Scale = 50;  // shown size only; never the written one
  const ConversionResult result =
      Convert({Entry(dir.File("wide.png"), 0, 1, 90), Entry(dir.File("wide.png")),
               Entry(dir.File("small.png"))},
              s, dir.File("out.pdf"));
  ASSERT_TRUE(result.Ok()) << result.Detail;
  const PdfLayout pdf = test::ReadPdfLayout(dir.File("out.pdf"));
  ASSERT_EQ(pdf.Pages.size(), 3u);
  EXPECT_EQ(pdf.Pages[0].Width, 200);
  EXPECT_EQ(pdf.Pages[0].Height, 300);
  ASSERT_EQ(pdf.Pages[0].Images.size(), 1u);
  // The margin lies inside the page: the turned 200 x 300 frame fits 144 x 216 in a 144 x 244 cell.
  ExpectBox(pdf.Pages[0].Images[0], 28, 42, 144, 216);
  EXPECT_EQ(pdf.Pages[1].Width, 300);
  EXPECT_EQ(pdf.Pages[1].Height, 200);
  // 40 x 40 with 28 points each side leaves no room: the page has no image.
  EXPECT_EQ(pdf.Pages[2].Width, 40);
  // The printable area would be 40 - 56 = -16 points wide, so the page is written but carries no
  // image.
  EXPECT_EQ(pdf.Pages[2].Images.size(), 0u);
}

TEST(ConversionJob, MissingFileLeavesAnEmptySlot) {
  TempDir dir;
  // The 1000 x 1000 image is larger than its cell, so it is scaled down to fit.
  test::WritePng(dir.File("b.png"), 1000, 1000, PngKind::Rgb, 0x000080);
  test::WriteFileBytes(dir.File("junk.png"), {'n', 'o', 't'});
  ConversionSettings s = A4();
  s.Merge = MergeIndexFor(1, 2);
  const ConversionResult result =
      Convert({Entry(dir.File("gone.png")), Entry(dir.File("b.png")), Entry(dir.File("junk.png"))},
              s, dir.File("out.pdf"));
  ASSERT_TRUE(result.Ok()) << result.Detail;
  const PdfLayout pdf = test::ReadPdfLayout(dir.File("out.pdf"));
  ASSERT_EQ(pdf.Pages.size(), 2u);
  ASSERT_EQ(pdf.Pages[0].Images.size(), 1u);
  // Packed as if the missing image were absent: 297 x 297 centred in 594 x 842.
  ExpectBox(pdf.Pages[0].Images[0], 148, 272, 297, 297);
  EXPECT_EQ(pdf.Pages[1].Images.size(), 0u);
  EXPECT_EQ(result.Outcome(), ConversionOutcome::WrittenWithUnreadable);
  // Unreadable entries are listed in entry order, each with its index into the input list.
  ASSERT_EQ(result.Unreadable.size(), 2u);
  EXPECT_EQ(result.Unreadable[0].Index, 0);
  EXPECT_EQ(result.Unreadable[0].Path, dir.File("gone.png"));
  // A single-frame entry is reported with Frame -1.
  EXPECT_EQ(result.Unreadable[0].Frame, -1);
  EXPECT_EQ(result.Unreadable[0].Reason, ReadFailure::NoSuchFile);
  EXPECT_EQ(result.Unreadable[1].Index, 2);
  EXPECT_EQ(result.Unreadable[1].Path, dir.File("junk.png"));
}

// Reads through the loader, except for the paths given a scripted failure.
class ScriptedReader final : public EntryReader {
 public:
  explicit ScriptedReader(std::map<std::string, EntryReadError> failures)
      : m_failures(std::move(failures)) {}
  std::optional<EntryReadError> Read(const ImageListItem& entry, const EntryReadRequest& request,
                                     Bitmap& bitmap, EntryReadNotes& notes) const override {
    // Counts every call, including the scripted failures, so a test can tell whether and how often
    // entries were read; mutable because Read is const.
    ++reads;
    const auto failure = m_failures.find(entry.FilePath);
    // A scripted failure is returned without touching the bitmap or the notes.
    if (failure != m_failures.end()) return failure->second;
    return m_loader->Read(entry, request, bitmap, notes);
  }
  mutable int reads = 0;

 private:
  std::map<std::string, EntryReadError> m_failures;
  std::unique_ptr<EntryReader> m_loader = MakeLoaderEntryReader();
};

TEST(ConversionJob, UnreadableEntriesCarryTheirReason) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  test::WriteTiffPages(dir.File("scan.tif"), {{10, 10}, {10, 10}, {10, 10}});
  const std::string old = dir.File("old.pdf");
  const std::vector<ImageListItem> entries = {Entry(dir.File("a.png")),
                                              Entry(dir.File("scan.tif"), 2, 3)};
  const EntryReadError damaged{ReadFailure::Damaged, "bad Huffman code"};
  const EntryReadError tooLarge{ReadFailure::TooLarge, ""};
  struct Case {
    std::map<std::string, EntryReadError> failures;
    ConversionOutcome outcome;
    std::vector<std::string> texts;
  };
  // Three cases: nothing fails; only the tiff fails, which still writes both pages; both fail,
  // which writes nothing. DescribeUnreadable gives the texts, and an empty detail as for tooLarge
  // adds nothing after the reason.
  const Case cases[] = {
      {{}, ConversionOutcome::AllConverted, {}},
      {{{dir.File("scan.tif"), damaged}},
       ConversionOutcome::WrittenWithUnreadable,
       {"could not read " + dir.File("scan.tif") + " (frame 2): damaged file: bad Huffman code"}},
      {{{dir.File("a.png"), tooLarge}, {dir.File("scan.tif"), damaged}},
       ConversionOutcome::NothingWritten,
       {"could not read " + dir.File("a.png") + ": image too large",
        "could not read " + dir.File("scan.tif") + " (frame 2): damaged file: bad Huffman code"}},
  };
  for (const auto& c : cases) {
    test::WriteFileBytes(old, {'o', 'l', 'd'});
    // Kept as a shared_ptr so the test can read the count after the job has run.
    auto reader = std::make_shared<ScriptedReader>(c.failures);
    ConversionJob job(entries, A4(), old);
    job.SetEntryReader(reader);
    const ConversionResult result = job.Run();
    EXPECT_EQ(result.Outcome(), c.outcome);
    // Each entry is read once whether or not its read fails.
    EXPECT_EQ(reader->reads, 2);
    std::vector<std::string> texts;
    for (const auto& entry : result.Unreadable) texts.push_back(DescribeUnreadable(entry));
    EXPECT_EQ(texts, c.texts);
    if (c.outcome == ConversionOutcome::NothingWritten) {
      EXPECT_EQ(result.Failure, ConversionFailure::NothingReadable);
      EXPECT_EQ(test::ReadFileText(old), "old");
    } else {
      EXPECT_TRUE(result.Ok()) << result.Detail;
      // The page count stays 2 when the tiff fails, because its slot is kept as an empty page.
      EXPECT_EQ(test::ReadPdfLayout(old).Pages.size(), 2u);
    }
    // No temporary or partial file is left beside the output in any case.
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a.png", "old.pdf", "scan.tif"}));
  }
}

// Hands out a frame, then fails the next pixel store a bitmap operation asks
// for, as when memory runs out.
class FrameThenNoMemory final : public EntryReader {
 public:
  FrameThenNoMemory(int width, int height) : m_width(width), m_height(height) {}
  std::optional<EntryReadError> Read(const ImageListItem&, const EntryReadRequest&, Bitmap& bitmap,
                                     EntryReadNotes&) const override {
    // An allocation failure returns a default EntryReadError, which the tests do not exercise.
    if (!bitmap.Allocate(m_width, m_height, PixelFormat::pf24RGB)) return EntryReadError{};
    for (int row = 0; row < m_height; ++row) std::fill_n(bitmap.Row(row), m_width * 3, 0x80);
    // Arms the failure after the frame is ready, so the read itself succeeds and the next pixel
    // store the job asks for fails.
    FailPixelStoreForTesting(1);
    return std::nullopt;
  }

 private:
  int m_width, m_height;
};

TEST(ConversionJob, MemoryRunningOutInABitmapOperationNamesTheEntry) {
  TempDir dir;
  struct Case {
    const char* what;
    int width, height, angle;
    std::string detail;
  };
  // A 40 x 30 frame turned 90 degrees needs a new store for the turn; a 2000 x 1000 frame at
  // quality 0 must be resampled to its placed size. The Detail text names the operation that ran
  // out.
  const Case cases[] = {
      {"turned", 40, 30, 90, "turning the image"},
      {"larger than its place", 2000, 1000, 0, "resampling the image"},
  };
  for (const auto& c : cases) {
    const std::string old = dir.File("old.pdf");
    test::WriteFileBytes(old, {'o', 'l', 'd'});
    ConversionSettings s = A4();
    // Quality 0 keeps no more pixels than the placed size, so the large frame must be resampled.
    s.JPEGQuality = 0;
    ConversionJob job({Entry(dir.File("a.png"), 0, 1, c.angle)}, s, old);
    job.SetEntryReader(std::make_shared<FrameThenNoMemory>(c.width, c.height));
    const ConversionResult result = job.Run();
    // Clears a failure the run did not use up, so it cannot reach the next case on this thread.
    FailPixelStoreForTesting(0);
    // The one entry could not be prepared: nothing to write, never a save failure.
    EXPECT_EQ(result.Outcome(), ConversionOutcome::NothingWritten) << c.what;
    ASSERT_EQ(result.Unreadable.size(), 1u) << c.what;
    EXPECT_EQ(result.Unreadable[0].Reason, ReadFailure::OutOfMemory) << c.what;
    EXPECT_EQ(result.Unreadable[0].Path, dir.File("a.png"));
    EXPECT_EQ(result.Unreadable[0].Detail, c.detail);
    EXPECT_EQ(test::ReadFileText(old), "old");
  }
}

TEST(ConversionJob, EachEntryLoadsItsOwnFrame) {
  TempDir dir;
  test::WriteTiffPages(dir.File("scan.tif"), {{100, 50}, {120, 60}, {140, 70}});
  std::vector<ImageListItem> entries;
  // Frames are listed in reverse, 2, 1, 0, so each page must show the frame its entry names rather
  // than the file's first one.
  for (int f = 2; f >= 0; --f) entries.push_back(Entry(dir.File("scan.tif"), f, 3));
  ConversionSettings s = A4();
  s.Cop = 0;
  ASSERT_TRUE(Convert(entries, s, dir.File("out.pdf")).Ok());
  const PdfLayout pdf = test::ReadPdfLayout(dir.File("out.pdf"));
  ASSERT_EQ(pdf.Pages.size(), 3u);
  // Frame widths 140, 120 and 100 in page order confirm pages 0, 1 and 2 hold frames 2, 1 and 0.
  const int widths[] = {140, 120, 100};
  for (int p = 0; p < 3; ++p) {
    ASSERT_EQ(pdf.Pages[p].Images.size(), 1u);
    EXPECT_EQ(pdf.Images.at(pdf.Pages[p].Images[0].Name).Width, widths[p]);
  }
}

TEST(ConversionJob, PageNumbers) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  struct Case {
    int size;  // page-size entry
    int pages;
    double x, y, fontSize;
  };
  // Each case gives a page-size entry, the number of pages, and the expected number's position and
  // font size; on the first size the number is at 297, half of a 595-point width.
  const Case cases[] = {{4, 2, 297, 10, 18}, {6, 1, 148, 10, 9}};
  for (const auto& c : cases) {
    ConversionSettings s = A4();
    s.Size = c.size;
    s.PageNumber = true;
    // Applied again because A4() already applied the rule for the default Size, and it must now
    // act on the changed one.
    ApplyPageSizeRule(s);
    std::vector<ImageListItem> entries(static_cast<size_t>(c.pages), Entry(dir.File("a.png")));
    ASSERT_TRUE(Convert(entries, s, dir.File("out.pdf")).Ok());
    const PdfLayout pdf = test::ReadPdfLayout(dir.File("out.pdf"));
    ASSERT_EQ(pdf.Pages.size(), static_cast<size_t>(c.pages));
    for (int p = 0; p < c.pages; ++p) {
      ASSERT_EQ(pdf.Pages[p].Texts.size(), 1u);
      const auto& text = pdf.Pages[p].Texts[0];
      // Pages are numbered from 1.
      EXPECT_EQ(text.Text, std::to_string(p + 1));
      EXPECT_DOUBLE_EQ(text.X, c.x);
      EXPECT_DOUBLE_EQ(text.Y, c.y);  // baseline 10 points above the bottom
      EXPECT_DOUBLE_EQ(text.Size, c.fontSize);
    }
  }
  // The numbers use the standard Times-Roman font named in the PDF.
  EXPECT_NE(test::ReadFileText(dir.File("out.pdf")).find("/BaseFont /Times-Roman"),
            std::string::npos);
}

TEST(ConversionJob, DocumentInformation) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  ConversionSettings s = A4();
  s.Title = "My (title)";
  s.Author = "Me";
  s.Keywords = "k";
  ASSERT_TRUE(Convert({Entry(dir.File("a.png"))}, s, dir.File("out.pdf")).Ok());
  const std::string info = test::ReadPdfLayout(dir.File("out.pdf")).Info;
  // The parentheses in the title are escaped with backslashes, as a PDF string needs.
  EXPECT_NE(info.find("/Title (My \\(title\\))"), std::string::npos) << info;
  EXPECT_NE(info.find("/Author (Me)"), std::string::npos);
  // Neither a Subject entry nor a Producer entry appears in the info; Creator carries CreatorText,
  // which is the product name followed by PICTAVO_VERSION.
  EXPECT_EQ(info.find("/Subject"), std::string::npos);
  EXPECT_NE(info.find("/Creator (" + CreatorText() + ")"), std::string::npos);
  EXPECT_EQ(CreatorText(), "Pictavo " PICTAVO_VERSION);
  EXPECT_EQ(info.find("/Producer"), std::string::npos);
}

TEST(ConversionJob, EveryCompressionOnBilevelAndColourSources) {
  // Skipped outright where qpdf is not installed, since every case runs qpdf --check on the
  // output.
  if (!test::ToolAvailable("qpdf")) GTEST_SKIP() << "qpdf missing";
  TempDir dir;
  struct Source {
    const char* name;
    PngKind kind;
    uint32_t rgb;
    uint8_t alpha;
    uint32_t expected;  // rendered colour inside the box
  };
  const Source sources[] = {
      {"bilevel.png", PngKind::Bilevel, 0, 255, 0x000000},
      {"bilevel-keyed.png", PngKind::BilevelKeyed, 0, 255, 0x000000},
      {"rgb.png", PngKind::Rgb, 0xC02010, 255, 0xC02010},
      {"rgba.png", PngKind::Rgba, 0x0000FF, 128, 0x7F7FFF},  // half over white
      {"gray-alpha.png", PngKind::GrayAlpha, 0x000000, 255, 0x000000},
  };
  for (const auto& source : sources)
    test::WritePng(dir.File(source.name), 120, 80, source.kind, source.rgb, source.alpha);
  // Every compression setting 0 to 6 is tried on each of the five sources, bilevel, keyed bilevel,
  // colour, colour with alpha and grey with alpha.
  for (int cop = 0; cop <= 6; ++cop) {
    for (const auto& source : sources) {
      SCOPED_TRACE(std::string(source.name) + " compression " + std::to_string(cop));
      ConversionSettings s = A4(1);
      s.Cop = cop;
      // Margin 1 gives 28 points and position 0 puts the 120 x 80 image at the margin corner, 28,
      // 28.
      s.Pos = 0;
      const std::string out = dir.File("out.pdf");
      const ConversionResult result = Convert({Entry(dir.File(source.name))}, s, out);
      ASSERT_TRUE(result.Ok()) << result.Detail;
      const test::CommandResult check = test::RunCommand("qpdf --check " + test::ShellQuote(out));
      EXPECT_EQ(check.exitCode, 0) << check.output;
      const PdfLayout pdf = test::ReadPdfLayout(out);
      ASSERT_EQ(pdf.Pages.at(0).Images.size(), 1u);
      ExpectBox(pdf.Pages[0].Images[0], 28, 28, 120, 80);
      // The embedded image has no soft mask: any alpha is flattened into the pixels before
      // writing.
      EXPECT_FALSE(pdf.Images.at(pdf.Pages[0].Images[0].Name).HasSMask);  // flattened
      const test::RenderedPage page = test::RenderPage(out, 1);
      // A width of 0 means no page could be rendered here, so the pixel checks are skipped for
      // this case.
      if (page.Width == 0) continue;
      // The rendered page is 595 pixels wide, one pixel per point, so the box spans 28 to 148
      // across and 80 pixels in the other direction.
      ASSERT_EQ(page.Width, 595);
      // Two colours count as near when each of their three 8-bit channels differs by at most 24.
      auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8) {
          if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                       static_cast<int>((b >> shift) & 0xFF)) > 24)
            return false;
        }
        return true;
      };
      // Samples at the box centre, 88, 68, and just inside two opposite corners must show the
      // source's expected colour.
      EXPECT_TRUE(near(page.At(88, 68), source.expected)) << std::hex << page.At(88, 68);
      EXPECT_TRUE(near(page.At(30, 30), source.expected)) << std::hex << page.At(30, 30);
      EXPECT_TRUE(near(page.At(145, 105), source.expected)) << std::hex << page.At(145, 105);
      // Points 2 points outside each edge of the box must be pure white, so the image does not
      // spill over its box.
      for (auto [x, y] : {std::pair{26, 60}, {150, 60}, {88, 26}, {88, 110}})
        EXPECT_EQ(page.At(x, y), 0xFFFFFFu) << x << "," << y;
    }
  }
}

TEST(ConversionJob, PreconditionFailuresWriteNothing) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  // A margin of 10 leaves A4 no printable room, giving MarginTooLarge.
  ConversionSettings tooWide = A4(10);
  struct Case {
    std::vector<ImageListItem> entries;
    ConversionSettings settings;
    ConversionFailure failure;
  };
  const Case cases[] = {
      {{}, A4(), ConversionFailure::EmptyList},
      {{Entry(dir.File("a.png"))}, tooWide, ConversionFailure::MarginTooLarge},
  };
  for (const auto& c : cases) {
    const ConversionResult result = Convert(c.entries, c.settings, dir.File("out.pdf"));
    EXPECT_EQ(result.Failure, c.failure);
    EXPECT_FALSE(result.Message.empty());
    // Neither precondition failure creates the output file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
  }
}

TEST(ConversionJob, OutputNamingAnInputIsRefused) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  const std::vector<uint8_t> before = test::ReadFileBytes(dir.File("a.png"));
  std::filesystem::create_symlink(dir.File("a.png"), dir.File("link.pdf"));
  // The input named directly, through a "./" path and through a symlink ending in .pdf is each
  // refused as the output.
  for (const std::string& output : {dir.File("a.png"), dir.File("./a.png"), dir.File("link.pdf")}) {
    const ConversionResult result = Convert({Entry(dir.File("a.png"))}, A4(), output);
    EXPECT_EQ(result.Failure, ConversionFailure::OutputIsInput) << output;
  }
  // The input's bytes are compared afterwards to prove no refused run wrote over it.
  EXPECT_EQ(test::ReadFileBytes(dir.File("a.png")), before);
}

// Makes a folder refuse new entries for as long as the object lives.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::string path) : m_path(std::move(path)) {
    // Running as root ignores mode bits, so the folder is made immutable with chattr; otherwise
    // its write permission is removed.
    if (geteuid() == 0)
      m_immutable = test::RunCommand("chattr +i " + test::ShellQuote(m_path)).exitCode == 0;
    else
      chmod(m_path.c_str(), 0555);
  }
  ~UnwritableFolder() {
    if (m_immutable) test::RunCommand("chattr -i " + test::ShellQuote(m_path));
    // The mode is set back to 0755 on every path, also after chattr -i.
    chmod(m_path.c_str(), 0755);
  }
  // Returns true when a probe file cannot be created, meaning the lock holds; when the probe can
  // be created it is removed again and false tells the test to skip the check.
  bool Works() const {
    const std::string probe = m_path + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return true;
    close(fd);
    unlink(probe.c_str());
    return false;
  }

 private:
  std::string m_path;
  bool m_immutable = false;
};

TEST(ConversionJob, FailuresAndCancelLeaveTheOldFileUntouched) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("out"));
  test::WritePng(dir.File("a.png"), 50, 50, PngKind::Rgb, 0x123456);
  const std::string old = dir.File("out/old.pdf");
  test::WriteFileBytes(old, {'%', 'P', 'D', 'F', '-', 'o', 'l', 'd'});
  const std::vector<uint8_t> before = test::ReadFileBytes(old);
  // Three copies of one image, so the cancel at the second progress report still leaves work
  // undone.
  std::vector<ImageListItem> entries(3, Entry(dir.File("a.png")));

  {  // cancelled while the second image is prepared
    std::atomic<bool> cancel{false};
    ConversionJob job(entries, A4(), old);
    job.SetProgress([&](int done, int) {
      // Progress reaches 2 once the second image is done, and the flag is raised then.
      if (done == 2) cancel = true;
    });
    job.SetCancelFlag(&cancel);
    EXPECT_EQ(job.Run().Failure, ConversionFailure::Cancelled);
  }
  EXPECT_EQ(test::ReadFileBytes(old), before);
  // The cancelled run leaves no temporary file in the output folder.
  EXPECT_EQ(FolderNames(dir.File("out")), std::vector<std::string>{"old.pdf"});

  {  // the destination folder takes no new file
    UnwritableFolder lock(dir.File("out"));
    // Where the folder could not be locked, as on file systems ignoring both means, the check is
    // skipped rather than failed.
    if (lock.Works()) {
      const ConversionResult result = Convert(entries, A4(), old);
      EXPECT_EQ(result.Failure, ConversionFailure::DestinationUnusable);
      // The failure Detail names the existing file the run would have replaced.
      EXPECT_NE(result.Detail.find("old.pdf"), std::string::npos) << result.Detail;
    }
  }
  EXPECT_EQ(test::ReadFileBytes(old), before);
  EXPECT_EQ(FolderNames(dir.File("out")), std::vector<std::string>{"old.pdf"});
}

TEST(ConversionJob, BadDestinationFailsBeforeAnyImageIsRead) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 50, 50, PngKind::Rgb, 0x123456);
  std::filesystem::create_directory(dir.File("folder.pdf"));
  struct Case {
    std::string output;
    std::string reason;  // the system's words, after the file's name
  };
  // A missing folder, a path through a file and a folder named as the output; each Detail must
  // name the path and carry the system's error text.
  const Case cases[] = {
      {dir.File("missing/out.pdf"), "No such file or directory"},
      {dir.File("a.png/out.pdf"), "Not a directory"},
      {dir.File("folder.pdf"), "Is a directory"},
  };
  for (const auto& c : cases) {
    auto reader = std::make_shared<ScriptedReader>(std::map<std::string, EntryReadError>{});
    // Fifty entries with a counting reader: zero reads proves the destination is checked before
    // any image is read.
    ConversionJob job(std::vector<ImageListItem>(50, Entry(dir.File("a.png"))), A4(), c.output);
    job.SetEntryReader(reader);
    const ConversionResult result = job.Run();
    EXPECT_EQ(result.Failure, ConversionFailure::DestinationUnusable) << c.output;
    EXPECT_EQ(reader->reads, 0) << c.output;
    EXPECT_NE(result.Detail.find(c.output), std::string::npos) << result.Detail;
    EXPECT_NE(result.Detail.find(c.reason), std::string::npos) << result.Detail;
  }
  // None of the failed runs created anything in the test folder.
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a.png", "folder.pdf"}));

  // A folder that takes no new file.
  std::filesystem::create_directory(dir.File("locked"));
  UnwritableFolder lock(dir.File("locked"));
  // Returns early where the folder cannot be locked; the earlier cases have already been checked.
  if (!lock.Works()) return;
  auto reader = std::make_shared<ScriptedReader>(std::map<std::string, EntryReadError>{});
  ConversionJob job(std::vector<ImageListItem>(50, Entry(dir.File("a.png"))), A4(),
                    dir.File("locked/out.pdf"));
  job.SetEntryReader(reader);
  const ConversionResult result = job.Run();
  EXPECT_EQ(result.Failure, ConversionFailure::DestinationUnusable);
  EXPECT_EQ(reader->reads, 0);
  EXPECT_NE(result.Detail.find(dir.File("locked/out.pdf")), std::string::npos) << result.Detail;
}

TEST(ConversionJob, ProgressOncePerImage) {
  TempDir dir;
  test::WritePng(dir.File("a.png"), 10, 10, PngKind::Rgb, 0);
  std::vector<std::pair<int, int>> calls;
  ConversionJob job(std::vector<ImageListItem>(3, Entry(dir.File("a.png"))), A4(),
                    dir.File("out.pdf"));
  job.SetProgress([&](int done, int total) { calls.emplace_back(done, total); });
  ASSERT_TRUE(job.Run().Ok());
  // Progress is reported once per entry, as (done, total), with done counting from 1 up to the
  // total.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

}  // namespace
}  // namespace pictavo

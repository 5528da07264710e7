/*
 * Tests FrmPreviewPDF, the layout preview window. It asks its read function for the frames of the
 * first page's entries and caches them, so a settings change only redraws. It draws the page at
 * once and again as frames arrive, and can paint a page number. FakeFrames stands in for reading:
 * it makes one-colour images from "/fake/WxH" paths and counts reads per path and frame, while
 * WaitForReads polls PendingReads. The last test uses the default reader on real JPEGs and saves a
 * screenshot when PICTAVO_SCREENSHOT_DIR is set.
 */
#include "convert/widgets/frm_preview_pdf.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "imagelist/widgets/image_view.h"
#include "support/convert_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Frames made up from their name: "WxH" pictures of one colour, counted.
class FakeFrames {
 public:
  PreviewImageLoader::ReadFunction Reader() {
    // The mutex guards the counts, because reads may run on other threads while the test queries
    // them.
    return [this](const std::string& path, int frame, const std::atomic<bool>*) {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_reads[path + "#" + std::to_string(frame)];
      CachedImage image;
      int width = 0, height = 0;
      // A path that does not match gives an empty image but still counts as a read;
      // "/fake/400x300" gives 400 x 300.
      if (std::sscanf(path.c_str(), "/fake/%dx%d", &width, &height) != 2) return image;
      image.Width = width;
      image.Height = height;
      image.Image->Allocate(width, height, PixelFormat::pf24RGB);
      // Every byte is 0x30, so the page test can expect a gray level of 0x30 inside the picture.
      for (int y = 0; y < height; ++y) std::memset(image.Image->Row(y), 0x30, width * 3);
      return image;
    };
  }
  int Reads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    int total = 0;
    for (const auto& [key, count] : m_reads) total += count;
    return total;
  }
  int MostReadsOfOneFrame() {
    std::lock_guard<std::mutex> lock(m_mutex);
    int most = 0;
    for (const auto& [key, count] : m_reads) most = std::max(most, count);
    return most;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, int> m_reads;
};

LayoutPreviewInput Input(std::vector<PreviewEntry> entries, int rows = 1, int columns = 1,
                         bool number = false, int marginTenths = 10) {
  LayoutPreviewInput input;
  input.Entries = std::move(entries);
  input.Page.PageWidth = 595;
  input.Page.PageHeight = 842;
  input.Page.MarginTenths = marginTenths;
  input.Page.Grid = {rows, columns};
  input.Page.Position = 4;
  input.Page.PageNumber = number;
  return input;
}

void WaitForReads(FrmPreviewPDF& window) {
  // Polls for up to 1000 x 5 ms while processing events, so that finished reads reach the window.
  for (int i = 0; i < 1000 && window.PendingReads() > 0; ++i) QTest::qWait(5);
  ASSERT_EQ(window.PendingReads(), 0);
}

// A pixel counts as dark below gray 128, and both edges of the area are included.
bool HasDarkPixel(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

// Does nothing unless the environment variable names a folder.
void SaveScreenshot(QWidget& widget, const QString& name) {
  const QString folder = qEnvironmentVariable("PICTAVO_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  widget.grab().save(QDir(folder).filePath(name));
}

TEST(FrmPreviewPDF, WindowSetup) {
  FakeFrames frames;
  // The QPointer turns null once the window is deleted, which lets the test see that closing freed
  // it.
  QPointer<FrmPreviewPDF> window = new FrmPreviewPDF(frames.Reader());
  EXPECT_EQ(window->size(), QSize(434, 412));
  EXPECT_EQ(window->objectName(), QStringLiteral("FrmPreviewPDF"));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->ImageView1->geometry(), QRect(10, 38, 414, 334));
  EXPECT_EQ(window->ImageView1->objectName(), QStringLiteral("ImageView1"));
  EXPECT_EQ(window->BtnOk->objectName(), QStringLiteral("BtnOk"));
  window->SetCaption(QStringLiteral("PDF Preview"));
  EXPECT_EQ(window->LabelCaption->text(), QStringLiteral("PDF Preview"));

  window->show();
  window->BtnOk->click();  // closing frees the window
  // A deleteLater takes effect only when deferred-delete events are dispatched.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(frames.Reads(), 0);
}

TEST(FrmPreviewPDF, FramesAreReadOnceAndSettingChangesOnlyRedraw) {
  FakeFrames frames;
  FrmPreviewPDF window(frames.Reader());
  // The first two entries share path and frame and differ only in turn, and the third is frame 1,
  // so only three distinct frames are read.
  const std::vector<PreviewEntry> entries = {{"/fake/400x300", 0, 0},
                                             {"/fake/400x300", 0, 90},
                                             {"/fake/400x300", 1, 0},
                                             {"/fake/50x50", 0, 0}};
  window.UpdateLayout(Input(entries, 2, 2));
  WaitForReads(window);
  EXPECT_EQ(frames.Reads(), 3);  // the same file and frame is read once
  EXPECT_EQ(frames.MostReadsOfOneFrame(), 1);

  QSignalSpy drawn(&window, &FrmPreviewPDF::PageDrawn);
  // A new grid, a page number and a wider margin change only the layout, not the frames needed.
  window.UpdateLayout(Input(entries, 1, 2, true, 20));
  EXPECT_EQ(drawn.count(), 1);  // drawn at once, from the cache
  EXPECT_EQ(window.PendingReads(), 0);
  EXPECT_EQ(frames.Reads(), 3);
  // Only the first page's entries are asked for.
  window.UpdateLayout(Input({{"/fake/10x10", 0, 0}, {"/fake/20x20", 0, 0}, {"/fake/30x30", 0, 0}}));
  WaitForReads(window);
  EXPECT_EQ(frames.Reads(), 4);
}

TEST(FrmPreviewPDF, PageShowsImagesWhenTheyArriveAndThePageNumber) {
  FakeFrames frames;
  FrmPreviewPDF window(frames.Reader());
  QSignalSpy drawn(&window, &FrmPreviewPDF::PageDrawn);
  // A 2 x 2 grid holding a single entry, with the page number on.
  window.UpdateLayout(Input({{"/fake/600x400", 0, 0}}, 2, 2, true));
  // First drawn without the picture, which is still being read.
  ASSERT_GE(drawn.count(), 1);
  WaitForReads(window);
  ASSERT_GE(drawn.count(), 2);

  const PreviewLayout& layout = window.Layout();
  ASSERT_EQ(window.Page().size(), QSize(353, 500));
  const LayoutCell& cell = layout.Cells[0][0];
  ASSERT_GT(cell.DrawWidth, 0);
  // A 2 x 2 grid with one entry: the picture is centred inside the margins.
  // Cells of 159 x 233 inside m = 17; fitted to 159 x 106 and packed alone.
  EXPECT_EQ(cell.DrawWidth, 159);
  EXPECT_EQ(cell.DrawHeight, 106);
  EXPECT_EQ(cell.DrawX, 17 + (318 - 159) / 2);
  EXPECT_EQ(cell.DrawY, 17 + (466 - 106) / 2);
  const QImage& page = window.Page();
  // A middle pixel of gray 0x30 proves the frame arrived and was drawn.
  EXPECT_EQ(qGray(page.pixel(cell.DrawX + cell.DrawWidth / 2, cell.DrawY + cell.DrawHeight / 2)),
            0x30);
  EXPECT_EQ(page.pixel(2, 2), qRgb(255, 255, 255));
  // "1" at (176, 483), 7 pixels high.
  EXPECT_TRUE(HasDarkPixel(page, QRect(176, 483, 8, 8)));
  // The band left of the number stays white, so the dark pixels come from the number alone.
  EXPECT_FALSE(HasDarkPixel(page, QRect(0, 483, 150, 8)));
}

TEST(FrmPreviewPDF, EmptyListShowsWhitePage) {
  FakeFrames frames;
  FrmPreviewPDF window(frames.Reader());
  window.UpdateLayout(Input({}, 1, 1, true));
  EXPECT_EQ(window.PendingReads(), 0);
  const QImage& page = window.Page();
  ASSERT_EQ(page.size(), QSize(353, 500));
  // With the number on, everything above its band is white; with it off, the whole page is white.
  EXPECT_FALSE(HasDarkPixel(page, QRect(0, 0, 353, 480)));
  EXPECT_TRUE(HasDarkPixel(page, QRect(176, 483, 8, 8)));
  window.UpdateLayout(Input({}, 1, 1, false));
  EXPECT_FALSE(HasDarkPixel(window.Page(), QRect(0, 0, 353, 500)));
  EXPECT_EQ(frames.Reads(), 0);
}

// The picture of the README: four photos on a 2 x 2 page with its number.
TEST(FrmPreviewPDF, ScreenshotOfTwoByTwoPage) {
  test::TempDir dir;
  std::vector<PreviewEntry> entries;
  const std::pair<int, int> sizes[] = {{1600, 1200}, {1200, 1600}, {1600, 900}, {1000, 1000}};
  for (int i = 0; i < 4; ++i) {
    const std::string path = dir.File("photo" + std::to_string(i) + ".jpg");
    test::WriteJpeg(path, sizes[i].first, sizes[i].second);
    // The fourth photo is turned a quarter.
    entries.push_back({path, 0, i == 3 ? 90 : 0});
  }
  // The default constructor uses the real reader on the JPEG files.
  FrmPreviewPDF window;
  window.SetCaption(QStringLiteral("PDF Preview Layout"));
  window.move(100, 100);
  window.show();
  // The window must be exposed before grab can capture it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.UpdateLayout(Input(entries, 2, 2, true));
  WaitForReads(window);
  for (const auto& row : window.Layout().Cells)
    for (const auto& cell : row) EXPECT_GT(cell.DrawWidth, 0);
  // Pending paint events are processed so that the grab shows the finished page.
  QApplication::processEvents();
  SaveScreenshot(window, QStringLiteral("screenshot-layout-preview.png"));
}

}  // namespace
}  // namespace pictavo

// The main window holding a mixed list, saved for the README when
// PICTAVO_SCREENSHOT_DIR is set; the checks hold either way.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/frm_pictavo.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Clamps before the cast so out-of-range channel values saturate instead of wrapping. For example,
// the warm sky at the bottom edge computes r = 90 + 140 * 1.5 = 300, which becomes 255.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Landscape-like pictures: a sky gradient, a sun and hills, tinted per seed.
test::SampleFn Scene(int seed, int w, int h) {
  // Returns a sampler called per pixel and channel, where c is 0, 1 or 2 for red, green or blue;
  // fx and fy give the position as fractions of the size.
  return [=](int x, int y, int c) -> uint8_t {
    const double fx = double(x) / w, fy = double(y) / h;
    // The hill line is a fraction of the height that waves across the width, and pixels below it
    // (fy > hill) are ground.
    const double hill =
        0.62 + 0.08 * std::sin(fx * 6.3 + seed) + 0.04 * std::sin(fx * 17 + seed * 2);
    const double sunX = 0.25 + 0.1 * (seed % 5), sunY = 0.3;
    // The vertical distance is scaled by h / w so that the 0.08 radius, measured in widths, draws
    // a round sun in pixels.
    const double sun = std::hypot(fx - sunX, (fy - sunY) * h / w);
    double r, g, b;
    if (fy > hill) {
      const double shade = 0.6 + 0.4 * (1 - fy);
      r = (60 + 20 * (seed % 3)) * shade;
      g = (120 + 15 * (seed % 4)) * shade;
      b = 50 * shade;
    } else if (sun < 0.08) {
      r = 255, g = 220 - 20 * (seed % 3), b = 120;
    } else {
      // Every fourth seed gives a warmer sky, with more red and less green and blue.
      const double warm = (seed % 4 == 0) ? 1.0 : 0.0;
      r = 90 + 140 * fy * (0.5 + warm);
      g = 140 + 60 * fy - 40 * warm;
      b = 230 - 80 * fy - 90 * warm;
    }
    return Clamp(c == 0 ? r : (c == 1 ? g : b));
  };
}

TEST(ListScreenshot, MainWindowWithAMixedList) {
  test::TempDir files;
  QTemporaryDir settings;
  std::vector<std::string> paths;
  auto jpeg = [&](const std::string& name, int w, int h, int seed) {
    test::JpegOptions o;
    o.width = w;
    o.height = h;
    o.sample = Scene(seed, w, h);
    paths.push_back(files.File(name));
    test::WriteFileBytes(paths.back(), test::MakeJpeg(o));
  };
  auto png = [&](const std::string& name, int w, int h, int seed) {
    test::PngOptions o;
    o.width = w;
    o.height = h;
    const auto scene = Scene(seed, w, h);
    // Passes the 8-bit scene values through the 16-bit return type of the PNG sampler without
    // rescaling them.
    o.sample = [scene](int x, int y, int c) -> uint16_t { return scene(x, y, c); };
    paths.push_back(files.File(name));
    test::WriteFileBytes(paths.back(), test::MakePng(o));
  };
  const char* places[] = {"harbour", "meadow", "ridge", "lakeside", "orchard", "dunes",
                          "valley",  "summit", "coast", "forest",   "terrace", "bridge"};
  // Indexes 3, 7 and 11 are portrait 600 x 900 and the rest landscape 900 x 600; each name carries
  // a year from 2019 to 2023.
  for (int i = 0; i < 12; ++i) {
    const bool portrait = i % 4 == 3;
    jpeg(std::string(places[i]) + "_" + std::to_string(2019 + i % 5) + ".jpg", portrait ? 600 : 900,
         portrait ? 900 : 600, i);
  }
  png("diagram.png", 60, 50, 7);
  png("panorama_wide_view_of_the_old_town.png", 1200, 300, 3);
  test::TiffPage page;
  page.width = 420;
  page.height = 594;
  // Dark bluish rules under a heading block, on near-white paper.
  page.sample = [](int x, int y, int c) -> uint16_t {
    const bool line = (y % 40 > 30 && x > 40 && x < 380) || (y < 90 && y > 40 && x > 40 && x < 250);
    return line ? (c == 2 ? 120 : 40) : 250;
  };
  paths.push_back(files.File("contract_scan.tif"));
  test::WriteFileBytes(paths.back(), test::MakeTiff({page, page, page}));
  paths.push_back(files.File("damaged_upload.jpg"));
  // Eight bytes hold no picture, so this is expected to be the one unreadable entry counted below.
  test::WriteFileBytes(paths.back(), {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x10});
  jpeg("sunset.jpg", 800, 533, 4);
  jpeg("zz_last_photo.jpg", 640, 480, 9);

  // The shipped packs, so that the skin and the English texts are drawn.
  FrmPictavo window(settings.filePath(QStringLiteral("Options.ini")),
                    QStringLiteral(PICTAVO_TEST_DATA_DIR "/../../Languages"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStringList all;
  for (const auto& p : paths) all << QString::fromStdString(p);
  window.AddFiles(all);
  ImageList& list = window.Images();
  // The 12 photos, 2 PNGs, 3 TIFF pages, the damaged file and 2 more photos make 20, so each TIFF
  // page counts as its own entry.
  ASSERT_EQ(list.Count(), 20);
  // Turns two entries so that rotated thumbnails appear in the shot.
  list.Item(3).FrameAngle += 90;
  list.Item(8).FrameAngle += 270;
  // Entries 1 and 2 become the selection in one batch.
  list.BeginBatch();
  list.AddToBatch(1);
  list.AddToBatch(2);
  list.EndBatch();
  window.ThumbGrid->Repaint();
  // Waits up to 20 s for every entry in view to leave Loading. The visible range is recomputed on
  // each poll from the grid layout at the viewport's current width and height, with the scroll top
  // at 0.
  const bool loaded = QTest::qWaitFor(
      [&] {
        const IndexRange shown =
            VisibleEntries(ComputeGridLayout(window.ThumbGrid->viewport()->width(), list.Count()),
                           list.Count(), 0, window.ThumbGrid->viewport()->height());
        for (int i = shown.First; i <= shown.Last; ++i)
          if (window.ThumbGrid->StateOf(i) == ThumbGrid::ThumbState::Loading) return false;
        return true;
      },
      20000);
  ASSERT_TRUE(loaded);
  int unreadable = 0;
  for (int i = 0; i < list.Count(); ++i)
    unreadable += window.ThumbGrid->StateOf(i) == ThumbGrid::ThumbState::Unreadable;
  EXPECT_LE(unreadable, 1);
  // Saved only for a non-empty value, as screenshot-list.png inside that directory.
  if (const QByteArray dir = qgetenv("PICTAVO_SCREENSHOT_DIR"); !dir.isEmpty())
    window.grab().save(QString::fromLocal8Bit(dir) + "/screenshot-list.png");
}

}  // namespace
}  // namespace pictavo

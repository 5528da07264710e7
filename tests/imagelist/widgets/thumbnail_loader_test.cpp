/*
 * Tests ThumbnailLoader by writing PNG files to a temporary directory, queueing requests, waiting
 * for the loader to go idle and counting the Loaded signals a QSignalSpy caught. Each test calls
 * QCoreApplication::processEvents after WaitForIdle so that signals queued to this thread reach
 * the spy before they are counted. The tests cover a later request list replacing an earlier one,
 * a key asked for many times being signalled once, and an unreadable file giving a null image.
 */
#include "imagelist/widgets/thumbnail_loader.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Writes count copies of one 900 x 700 PNG as p0.png, p1.png and so on; each request's key is its
// path with "::0" appended.
std::vector<ThumbnailRequest> Requests(const test::TempDir& dir, int count) {
  std::vector<ThumbnailRequest> requests;
  test::PngOptions png;
  png.width = 900;
  png.height = 700;
  png.sample = [](int x, int y, int c) -> uint16_t { return (x ^ y) * (c + 1) & 255; };
  const auto bytes = test::MakePng(png);
  for (int i = 0; i < count; ++i) {
    const std::string path = dir.File("p" + std::to_string(i) + ".png");
    test::WriteFileBytes(path, bytes);
    requests.push_back({QString::fromStdString(path + "::0"), path, 0});
  }
  return requests;
}

TEST(ThumbnailLoaderTest, RequestsScrolledAwayAreDroppedAndTheNewOnesRead) {
  test::TempDir dir;
  const auto requests = Requests(dir, 10);
  ThumbnailLoader loader(nullptr, 1);
  QSignalSpy loaded(&loader, &ThumbnailLoader::Loaded);
  loader.Request(requests);
  loader.Request({requests[9]});
  loader.WaitForIdle();
  QCoreApplication::processEvents();
  ASSERT_GE(loaded.count(), 1);
  ASSERT_LE(loaded.count(), 2);  // the one already being read may finish
  EXPECT_EQ(loaded.last().at(0).toString(), requests[9].SourceName);
  // 900 x 700 scaled to a width of 80 gives 700 * 80 / 900 = 62.2, expected as 62; arguments 2 and
  // 3 carry the source size.
  EXPECT_EQ(loaded.last().at(1).value<QImage>().size(), QSize(80, 62));
  EXPECT_EQ(loaded.last().at(2).toInt(), 900);
  EXPECT_EQ(loaded.last().at(3).toInt(), 700);
}

TEST(ThumbnailLoaderTest, EachFrameIsReadOnceHoweverOftenAskedFor) {
  test::TempDir dir;
  const auto requests = Requests(dir, 3);
  ThumbnailLoader loader(nullptr, 2);
  QSignalSpy loaded(&loader, &ThumbnailLoader::Loaded);
  for (int i = 0; i < 5; ++i) loader.Request({requests[0], requests[1], requests[0], requests[2]});
  loader.WaitForIdle();
  QCoreApplication::processEvents();
  QStringList keys;
  for (const auto& args : loaded) keys << args.at(0).toString();
  keys.sort();
  // removeDuplicates returns how many entries it removed, so 0 means no key was signalled twice.
  EXPECT_EQ(keys.removeDuplicates(), 0);
  EXPECT_EQ(keys.size(), 3);
}

TEST(ThumbnailLoaderTest, UnreadableFramesComeBackAsNullImages) {
  test::TempDir dir;
  const std::string path = dir.File("bad.png");
  test::WriteFileBytes(path, {0x89, 'P', 'N', 'G', 1, 2, 3});
  ThumbnailLoader loader;
  QSignalSpy loaded(&loader, &ThumbnailLoader::Loaded);
  loader.RequestFirst({QStringLiteral("bad"), path, 0});
  loader.WaitForIdle();
  QCoreApplication::processEvents();
  ASSERT_EQ(loaded.count(), 1);
  EXPECT_TRUE(loaded.at(0).at(1).value<QImage>().isNull());
}

}  // namespace
}  // namespace pictavo

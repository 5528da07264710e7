/*
 * Tests FilePropertiesDialog, which shows path, frame count, frame size, format and file size for
 * one frame of a file. The facts arrive after the event loop runs, so each test waits for
 * FactsShown for up to ten seconds before reading the labels.
 */
#include "imagelist/widgets/file_properties.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QTest>

#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

TEST(FilePropertiesTest, OwnDialogShowsTheFactsOfTheFrame) {
  test::TempDir dir;
  test::TiffPage small, large;
  small.sample = [](int x, int y, int c) -> uint16_t { return (x * 7 + y * 3 + c * 50) & 255; };
  large = small;
  large.width = 30;
  large.height = 20;
  const std::string path = dir.File("pages.tif");
  test::WriteFileBytes(path, test::MakeTiff({small, large, small}));
  // Frame 1 is the 30 x 20 page, so the size label must come from the chosen frame and not from
  // the first one.
  FilePropertiesDialog dialog(QString::fromStdString(path), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.FactsShown(); }, 10000));
  EXPECT_EQ(dialog.LabelPath->text(), QString::fromStdString(path));
  EXPECT_EQ(dialog.LabelFrames->text(), QStringLiteral("3"));
  EXPECT_EQ(dialog.LabelFrameSize->text(), QStringLiteral("30x20"));
  EXPECT_TRUE(dialog.LabelFormat->text().contains(QStringLiteral("TIFF"), Qt::CaseInsensitive));
  // The file size is expected in the current locale's number format, with digit grouping.
  EXPECT_TRUE(dialog.LabelFileSize->text().contains(
      QLocale().toString(qulonglong(test::ReadFileBytes(path).size()))));
}

TEST(FilePropertiesTest, MissingFileShowsNotAvailable) {
  FilePropertiesDialog dialog(QStringLiteral("/nonexistent/a.jpg"), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.FactsShown(); }, 10000));
  // A file that cannot be opened shows "N/A" for both the frame count and the frame size.
  EXPECT_EQ(dialog.LabelFrames->text(), QStringLiteral("N/A"));
  EXPECT_EQ(dialog.LabelFrameSize->text(), QStringLiteral("N/A"));
}

}  // namespace
}  // namespace pictavo

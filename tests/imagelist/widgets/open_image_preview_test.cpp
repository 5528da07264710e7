/*
 * Tests the open-file helpers. ImageNameFilters must list the image formats without video
 * patterns, and MakeOpenPreview must prefer a thumbnail embedded in a JPEG's Exif data to decoding
 * and scaling the full image. PrepareOpenImageDialog must configure a QFileDialog and attach one
 * OpenImagePreview pane that follows currentChanged. Test JPEGs are made of solid colours and
 * written to a temporary directory.
 */
#include "imagelist/widgets/open_image_preview.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>

#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Builds a solid-colour JPEG of w x h, returning the same colour for every pixel by channel index.
std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b,
                           const std::vector<uint8_t>& exif = {}) {
  test::JpegOptions o;
  o.width = w;
  o.height = h;
  o.exif = exif;
  o.sample = [=](int, int, int c) -> uint8_t { return c == 0 ? r : (c == 1 ? g : b); };
  return test::MakeJpeg(o);
}

// An Exif block whose second directory points at `thumbnail`.
std::vector<uint8_t> ExifWith(const std::vector<uint8_t>& thumbnail) {
  // The 16-byte start, two 12-byte entries and four zero bytes end at byte 44, so the thumbnail
  // lands at 44, the value written by the first put.
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 14, 0, 0, 0, 2, 0};
  // Appends one 12-byte little-endian entry: the two-byte tag, fixed fields, then the value in its
  // low three bytes with the top byte zero.
  auto put = [&](uint16_t tag, uint32_t value) {
    const uint8_t e[12] = {
        uint8_t(tag),        uint8_t(tag >> 8),    4, 0, 1, 0, 0, 0, uint8_t(value),
        uint8_t(value >> 8), uint8_t(value >> 16), 0};
    b.insert(b.end(), e, e + 12);
  };
  put(0x0201, 44);
  put(0x0202, static_cast<uint32_t>(thumbnail.size()));
  b.insert(b.end(), {0, 0, 0, 0});
  b.insert(b.end(), thumbnail.begin(), thumbnail.end());
  return b;
}

TEST(OpenImagePreviewTest, FiltersListImageFormatsWithoutVideos) {
  const QStringList filters = ImageNameFilters();
  ASSERT_FALSE(filters.isEmpty());
  // Every wanted pattern must appear in the first, combined filter.
  for (const char* wanted : {"*.jpg", "*.png", "*.tif", "*.gif", "*.bmp"})
    EXPECT_TRUE(filters.first().contains(QLatin1String(wanted))) << wanted;
  for (const QString& filter : filters)
    for (const char* video : {"*.wmv", "*.avi", "*.mpg", "*.mpeg", "*.mpe"})
      EXPECT_FALSE(filter.contains(QLatin1String(video) + QLatin1Char(' ')) ||
                   filter.contains(QLatin1String(video) + QLatin1Char(')')))
          << filter.toStdString();
}

TEST(OpenImagePreviewTest, EmbeddedThumbnailIsPreferredToDecodingTheImage) {
  test::TempDir dir;
  const std::string with = dir.File("with.jpg"), without = dir.File("without.jpg");
  test::WriteFileBytes(with, Solid(1200, 900, 0, 0, 255, ExifWith(Solid(160, 120, 255, 0, 0))));
  test::WriteFileBytes(without, Solid(1200, 900, 0, 0, 255));
  // The 160 x 120 thumbnail comes back at its own size although 180 was allowed, and its red
  // centre shows it was not taken from the blue main image.
  const QImage embedded = MakeOpenPreview(with, 180);
  ASSERT_FALSE(embedded.isNull());
  EXPECT_EQ(embedded.size(), QSize(160, 120));
  EXPECT_GT(qRed(embedded.pixel(80, 60)), 200);
  const QImage decoded = MakeOpenPreview(without, 180);
  ASSERT_FALSE(decoded.isNull());
  // Without a thumbnail, the 1200 x 900 image is scaled to fit 180, and 180 x 135 keeps the 4:3
  // ratio.
  EXPECT_EQ(decoded.size(), QSize(180, 135));
  EXPECT_GT(qBlue(decoded.pixel(90, 60)), 200);
  // A missing file gives a null image.
  EXPECT_TRUE(MakeOpenPreview(dir.File("none.jpg"), 180).isNull());
}

TEST(OpenImagePreviewTest, DialogIsSetUpForAddingImages) {
  test::TempDir dir;
  QFileDialog dialog;
  // Preparing the same dialog twice must replace the title and still leave exactly one preview
  // pane.
  PrepareOpenImageDialog(&dialog, QStringLiteral("添加图片"), QString::fromStdString(dir.Path()));
  PrepareOpenImageDialog(&dialog, QStringLiteral("Add images"), QString::fromStdString(dir.Path()));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add images"));
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog.directory().absolutePath(), QString::fromStdString(dir.Path()));
  EXPECT_EQ(dialog.nameFilters(), ImageNameFilters());
  EXPECT_EQ(dialog.findChildren<OpenImagePreview*>().size(), 1);

  const std::string photo = dir.File("photo.jpg");
  test::WriteFileBytes(photo, Solid(400, 300, 0, 255, 0));
  auto* pane = dialog.findChild<OpenImagePreview*>();
  // The dialog emits this signal when a file is highlighted. The pane updates later, so the test
  // polls ShownPath for up to 10 s.
  Q_EMIT dialog.currentChanged(QString::fromStdString(photo));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->ShownPath().isEmpty(); }, 10000));
  EXPECT_EQ(pane->ShownPath(), QString::fromStdString(photo));
  EXPECT_FALSE(pane->pixmap().isNull());
}

}  // namespace
}  // namespace pictavo

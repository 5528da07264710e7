/*
 * Tests ClipboardFileList, which turns clipboard data into local file paths. Each case fills a
 * fresh QMimeData and compares the returned list, and a null pointer must give an empty list.
 */
#include "imagelist/widgets/clipboard_files.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <functional>

namespace pictavo {
namespace {

TEST(ClipboardFilesTest, FileListsAreReadAndEverythingElseGivesNothing) {
  const QString longPath = QStringLiteral("/home/u/") + QString(400, QLatin1Char('p')) + ".png";
  struct Case {
    const char* name;
    std::function<void(QMimeData&)> fill;
    QStringList expected;
  } cases[] = {
      {"copied files of a GNOME-style manager",
       [](QMimeData& d) {
         // The first line ("copy" or "cut") is a verb, and each following line is a file URL whose
         // escapes are decoded, so "%20" becomes a space.
         d.setData("x-special/gnome-copied-files",
                   "copy\nfile:///tmp/a%20b.jpg\nfile:///tmp/c.png\n");
       },
       {"/tmp/a b.jpg", "/tmp/c.png"}},
      {"cut files count too",
       [](QMimeData& d) { d.setData("x-special/gnome-copied-files", "cut\nfile:///tmp/x.tif"); },
       {"/tmp/x.tif"}},
      {"uri list",
       [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile("/tmp/u.gif")}); },
       {"/tmp/u.gif"}},
      {"a path longer than 260 characters is whole",
       [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(longPath)}); },
       {longPath}},
      {"web addresses are no files",
       [](QMimeData& d) { d.setUrls({QUrl("https://example.org/p.jpg")}); },
       {}},
      {"a picture", [](QMimeData& d) { d.setImageData(QImage(4, 4, QImage::Format_RGB32)); }, {}},
      {"plain text naming a file", [](QMimeData& d) { d.setText("/tmp/a.jpg"); }, {}},
      {"nothing", [](QMimeData&) {}, {}},
  };
  for (const auto& c : cases) {
    QMimeData data;
    c.fill(data);
    EXPECT_EQ(ClipboardFileList(&data), c.expected) << c.name;
  }
  EXPECT_TRUE(ClipboardFileList(nullptr).isEmpty());
}

}  // namespace
}  // namespace pictavo

// The help button opens our own page for the language, through the desktop.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QToolButton>
#include <QUrl>

#include "app/help_pages.h"
#include "main_window_fixture.h"

namespace pictavo {
namespace {

// Stands in for the desktop's browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Registering both schemes sends QDesktopServices::openUrl calls for local files and https links
  // to Open instead of a browser; the slot is named by string, so Open must stay Q_INVOKABLE.
  UrlCatcher() {
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
  }
  // Unregistering before the object dies stops later openUrl calls from reaching a destroyed
  // handler.
  ~UrlCatcher() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  Q_INVOKABLE void Open(const QUrl& url) { opened.append(url); }
  QList<QUrl> opened;
};

TEST(Help, PageForEachLanguage) {
  // Only the exact name "Chinese" maps to the Chinese page; any other name, including a lowercase
  // spelling or the empty name, falls back to the English page.
  const std::pair<const char*, const char*> cases[] = {
      {"Chinese", "help/pictavo-zh.html"},
      {"English", "help/pictavo-en.html"},
      {"German", "help/pictavo-en.html"},
      {"chinese", "help/pictavo-en.html"},  // the name is matched exactly
      {"", "help/pictavo-en.html"},
  };
  for (const auto& [language, page] : cases) EXPECT_EQ(HelpPageFor(language), page) << language;
}

TEST(Help, BothPagesShipWithASupportSection) {
  for (const char* language : {"Chinese", "English"}) {
    // HelpPageFor gives a relative path, resolved here two folders above the test data folder, so
    // both pages must exist there for this test to pass.
    QFile page(QStringLiteral(PICTAVO_TEST_DATA_DIR "/../../") +
               QString::fromStdString(HelpPageFor(language)));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << language;
    EXPECT_TRUE(page.readAll().contains("id=\"support\"")) << language;
  }
}

// Text of spaces only opens nothing and returns false; otherwise surrounding whitespace is
// trimmed, a bare path is opened as a file URL and text with a scheme is opened as that URL, so
// exactly two URLs arrive.
TEST(Help, OpenDocumentTrimsAndIgnoresBlankText) {
  UrlCatcher catcher;
  EXPECT_FALSE(OpenDocument(QStringLiteral("   ")));
  EXPECT_TRUE(OpenDocument(QStringLiteral("  /usr/share/pictavo/help/pictavo-en.html \n")));
  EXPECT_TRUE(OpenDocument(QStringLiteral("https://example.org/pictavo")));
  ASSERT_EQ(catcher.opened.size(), 2);
  EXPECT_EQ(catcher.opened[0],
            QUrl::fromLocalFile(QStringLiteral("/usr/share/pictavo/help/pictavo-en.html")));
  EXPECT_EQ(catcher.opened[1], QUrl(QStringLiteral("https://example.org/pictavo")));
}

// The first click runs in the default language, English, which is first in the index; after
// ApplyLanguage switches to Chinese with flag index 1, the second click opens the Chinese page.
// Only the end of each path is checked.
TEST(Help, ButtonOpensThePageOfTheCurrentLanguage) {
  test::MainWindowFixture f;
  f.WritePacks("English\nChinese\n", {{QStringLiteral("English"), "[Messages]\n"},
                                      {QStringLiteral("Chinese"), "[Messages]\n"}});
  auto w = f.MakeWindow();
  UrlCatcher catcher;
  w->BtnHelp->click();
  w->ApplyLanguage(QStringLiteral("Chinese"), 1);
  w->BtnHelp->click();
  ASSERT_EQ(catcher.opened.size(), 2);
  EXPECT_TRUE(catcher.opened[0].toLocalFile().endsWith(QStringLiteral("/help/pictavo-en.html")));
  EXPECT_TRUE(catcher.opened[1].toLocalFile().endsWith(QStringLiteral("/help/pictavo-zh.html")));
}

}  // namespace
}  // namespace pictavo

#include "help_test.moc"

// The reminder as the main window wires it: settings file, link, call after a
// conversion, count written when the window closes.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/frm_pictavo.h"
#include "donate/frm_donate_msg.h"
#include "donate_reply_encoder.h"
#include "donate_test_helpers.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Takes the URLs the program hands to the desktop, so no browser starts.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Registering this object for file, http and https makes QDesktopServices call Open instead of
  // starting a browser; the destructor removes the handlers so later tests do not reach a
  // destroyed object.
  UrlCatcher() {
    for (const char* scheme : {"file", "http", "https"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
  }
  ~UrlCatcher() override {
    for (const char* scheme : {"file", "http", "https"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
  std::vector<QUrl> Opened;

 public Q_SLOTS:
  void Open(const QUrl& url) { Opened.push_back(url); }
};

// Each test gets a fresh temporary folder for Options.ini and Languages, a loopback service and
// the URL catcher; members are built in this order and destroyed in reverse.
struct MainWindowDonation : ::testing::Test {
  QTemporaryDir dir;
  LocalHttpService service;
  UrlCatcher urls;

  QString SettingsPath() const { return dir.filePath(QStringLiteral("Options.ini")); }
  void WriteSettings(const std::string& text) const {
    test::WriteFileBytes(SettingsPath().toStdString(),
                         std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::unique_ptr<FrmPictavo> MakeWindow() {
    return std::make_unique<FrmPictavo>(SettingsPath(), dir.filePath(QStringLiteral("Languages")));
  }
};

// Waits out a donation window, records its caption, and uses its buttons.
ModalScript::Step Use(QStringList& captions, bool clickDonate) {
  // Captures captions by reference, so the list must outlive the script. Donate is clicked before
  // any tick, ticks run directly until the button enables, and close is queued so the modal loop
  // can return.
  return [&captions, clickDonate](QWidget* modal) {
    auto* w = qobject_cast<FrmDonateMsg*>(modal);
    if (!w) return false;
    captions << w->BtnDonated->text();
    if (clickDonate) w->BtnDonate->click();
    while (!w->BtnDonated->isEnabled()) w->Timer1Timer();
    QTimer::singleShot(0, w, &QWidget::close);
    return true;
  };
}

// The reply is scrambled with the key the settings name: enabled, not strict, interval 3 and wait
// 2 ("1", "0", "03", "002"), over a stored count of 3.
TEST_F(MainWindowDonation, ServiceSettingsLinkConversionsAndCount) {
  const std::string key = "zY8!uI2o";
  service.Route("/msg", {200, QByteArray::fromStdString(EncodeDonateReply("donate1003002", key))});
  WriteSettings("[DONATE]\nServiceUrl=" + service.Url("/msg").toStdString() +
                "\nServiceKey=" + key + "\n[TIMES]\nCount=3\n");
  QStringList captions;
  ModalScript script;
  script.Then(Use(captions, true)).Then(Use(captions, false));
  {
    auto window = MakeWindow();
    window->show();
    ASSERT_NE(window->Donation(), nullptr);
    // The exchange finishes only after show, so the test waits for it before clicking; otherwise
    // the service's interval and wait would not yet apply.
    QTRY_VERIFY_WITH_TIMEOUT(window->Donation()->ExchangeDone(), 5000);
    EXPECT_EQ(service.Requests.size(), 1u);

    // The link uses the manual one-second wait, not the service's wait of 2.
    QTest::mouseClick(window->LabelDonate, Qt::LeftButton);
    ASSERT_EQ(captions, QStringList{"I have donated (1)"});
    // The repository sets no donation page: the help page's support section opens.
    ASSERT_EQ(urls.Opened.size(), 1u);
    EXPECT_TRUE(urls.Opened[0].isLocalFile());
    EXPECT_EQ(urls.Opened[0].fragment(), "support");
    EXPECT_TRUE(urls.Opened[0].path().endsWith("help/pictavo-en.html"));

    window->AfterSuccessfulConversion();  // count 3: (3 - 1) mod 3 != 0
    EXPECT_EQ(captions.size(), 1);
    window->AfterSuccessfulConversion();  // count 4: the service's interval of 3 is due
    ASSERT_EQ(captions.size(), 2);
    EXPECT_EQ(captions[1], "I have donated (2)");
    window->close();
  }
  // Both scripted windows must have been taken and none closed unasked. A saved count of 5 shows
  // each of the two conversions was counted and written on close, while the link clicks were not,
  // and the key survives the rewrite.
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(script.Unexpected.empty());
  const std::string saved = test::ReadFileText(SettingsPath().toStdString());
  EXPECT_NE(saved.find("[TIMES]\nCount=5\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ServiceKey=" + key), std::string::npos) << saved;
}

// Without a settings file, the link and the picture each open the window with the one-second wait;
// with no Donate click, nothing reaches the desktop.
TEST_F(MainWindowDonation, LinkAndPictureBothOpenTheWindow) {
  QStringList captions;
  ModalScript script;
  script.Then(Use(captions, false)).Then(Use(captions, false));
  auto window = MakeWindow();
  window->show();
  EXPECT_TRUE(window->LabelDonate->isVisibleTo(window.get()));
  EXPECT_TRUE(window->ImageDonate->isVisibleTo(window.get()));
  QTest::mouseClick(window->LabelDonate, Qt::LeftButton);
  QTest::mouseClick(window->ImageDonate, Qt::LeftButton);
  EXPECT_EQ(captions, (QStringList{"I have donated (1)", "I have donated (1)"}));
  EXPECT_TRUE(urls.Opened.empty());
}

}  // namespace
}  // namespace pictavo

#include "frm_pictavo_donate_test.moc"

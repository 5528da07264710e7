/*
 * Tests DonateEn, which counts conversions in an INI settings file and shows the FrmDonateMsg
 * reminder at set counts or on the manual link. It also fetches options and texts from a web
 * service with one POST whose encoded reply, if valid, replaces the built-in values. Modal windows
 * are driven by a ModalScript whose steps each take the modal widget and return false for a kind
 * they do not handle. A LocalHttpService records requests and connections. When the exchange
 * fails, the options stay enabled, not strict, with Interval 10 and Wait 60.
 */
#include "donate/donate_en.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSslSocket>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>

#include "donate/frm_donate_msg.h"
#include "donate_reply_encoder.h"
#include "donate_test_helpers.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Passed to DonateEn as its third address and also used by EncodeDonateReply, so replies encoded
// here match; a reply encoded with another key is one of the rejected cases.
constexpr const char* kKey = "Q7w!e9Rt";
constexpr const char* kServicePath = "/tools/donatemsg.php";

// What a modal donation window showed when the script met it.
struct SeenWindow {
  // Conversion number current when the window appeared, 0 when the step has no counter to read.
  int conversion = 0;
  QString caption, title, hello, message, note;
  bool strict = false, closeButton = false;
  // Frame centre minus the available screen area's centre, so (0,0) means exactly centred.
  QPoint offCentre;  // from the screen's centre
};

SeenWindow Look(FrmDonateMsg* w, int conversion) {
  return {conversion,
          w->BtnDonated->text(),
          w->windowTitle(),
          w->LabelHello->text(),
          w->LabelMsg1->text(),
          w->LabelMsg2->text(),
          w->Strict(),
          w->windowFlags().testFlag(Qt::WindowCloseButtonHint),
          w->frameGeometry().center() - w->screen()->availableGeometry().center()};
}

// Waits out the countdown, then leaves the window by its close button
// (donated false) or by "I have donated".
ModalScript::Step CountDownThen(std::vector<SeenWindow>& seen, bool donated,
                                const int* conversion = nullptr) {
  // Captures seen by reference, so the vector must outlive the script; the conversion pointer is
  // read when the window shows, recording the loop's value at that moment.
  return [&seen, donated, conversion](QWidget* modal) {
    auto* w = qobject_cast<FrmDonateMsg*>(modal);
    if (!w) return false;
    seen.push_back(Look(w, conversion ? *conversion : 0));
    while (!w->BtnDonated->isEnabled()) w->Timer1Timer();
    if (donated) {
      // A zero-delay timer runs the click from the event loop after the step returns, not inside
      // the step itself.
      QTimer::singleShot(0, w->BtnDonated, &QPushButton::click);
    } else {
      QTimer::singleShot(0, w, &QWidget::close);
    }
    return true;
  };
}

ModalScript::Step AnswerBox(std::vector<QString>& boxes) {
  return [&boxes](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    // Stored as "title|text" so one string comparison checks both.
    boxes.push_back(box->windowTitle() + "|" + box->text());
    // Ends the box's modal loop with Ok once the event loop runs.
    QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
    return true;
  };
}

class DonateEnTest : public ::testing::Test {
 protected:
  std::string SettingsPath() const { return m_dir.File("Options.ini"); }
  void WriteSettings(const std::string& text) const {
    // Bytes are written unchanged, so CRLF or LF endings stay exactly as the test gives them.
    test::WriteFileBytes(SettingsPath(), std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string ReadSettings() const { return test::ReadFileText(SettingsPath()); }

  // An empty service address means no request is made, and the start delay of 0 lets the exchange
  // begin at once; addresses go in order service, donation page, key.
  std::unique_ptr<DonateEn> Make(const QString& serviceUrl = {}, int timeoutMs = 10000,
                                 int startDelayMs = 0, const std::string& donateUrl = {}) {
    DonateEn::Environment environment;
    environment.Addresses = {serviceUrl.toStdString(), donateUrl, kKey};
    // Fallback donation page per language, used when the donation address is empty or not a web
    // address.
    environment.SupportPage = [](const QString& language) {
      return QUrl(QStringLiteral("file:///usr/share/pictavo/help-%1.html#support").arg(language));
    };
    // Records URLs instead of opening them so tests can check what would open.
    environment.OpenUrl = [this](const QUrl& url) { m_opened.push_back(url); };
    environment.StartDelayMs = startDelayMs;
    environment.TransferTimeoutMs = timeoutMs;
    return std::make_unique<DonateEn>(SettingsPath(), environment, nullptr);
  }
  // Runs the exchange against the local service answering with reply.
  std::unique_ptr<DonateEn> MakeAnswered(const std::string& plainReply) {
    m_service.Route(kServicePath,
                    {200, QByteArray::fromStdString(EncodeDonateReply(plainReply, kKey))});
    auto en = Make(m_service.Url(kServicePath));
    WaitForExchange(*en);
    return en;
  }
  static void WaitForExchange(const DonateEn& en, int timeoutMs = 5000) {
    // Polls while processing events; the test fails if ExchangeDone is not reached in time.
    QTRY_VERIFY_WITH_TIMEOUT(en.ExchangeDone(), timeoutMs);
  }

  test::TempDir m_dir;
  LocalHttpService m_service;
  std::vector<QUrl> m_opened;
};

TEST_F(DonateEnTest, FirstConversionNoReminderSecondOneFileHoldsTwo) {
  WriteSettings("[OPTION]\nCop=2\n\n[TIMES]\nCount=0\n");
  std::vector<SeenWindow> seen;
  ModalScript script;
  script.Then(CountDownThen(seen, false));
  {
    auto en = Make();
    WaitForExchange(*en);
    EXPECT_FALSE(en->Remind("English", false));
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(en->Remind("English", false));
    ASSERT_EQ(seen.size(), 1u);
    // Sixty seconds matches the default Wait used when no service answers.
    EXPECT_EQ(seen[0].caption, "I have donated (60)");
    EXPECT_EQ(en->Count(), 2);
  }
  EXPECT_TRUE(script.Unexpected.empty());
  EXPECT_EQ(ReadSettings(), "[OPTION]\nCop=2\n\n[TIMES]\nCount=2\n");
}

TEST_F(DonateEnTest, RemindsAtTheSecondTwelfthAndTwentySecondConversion) {
  WriteSettings("[TIMES]\nCount=0\n");
  std::vector<SeenWindow> seen;
  int conversion = 0;
  ModalScript script;
  for (int i = 0; i < 3; ++i) script.Then(CountDownThen(seen, false, &conversion));
  auto en = Make();
  WaitForExchange(*en);
  // Reminders at 2, 12 and 22 are ten apart, the default Interval.
  for (conversion = 1; conversion <= 25; ++conversion) en->Remind("English", false);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].conversion, 2);
  EXPECT_EQ(seen[1].conversion, 12);
  EXPECT_EQ(seen[2].conversion, 22);
  EXPECT_TRUE(script.Unexpected.empty());
  en.reset();
  EXPECT_EQ(ReadSettings(), "[TIMES]\nCount=25\n");
}

TEST_F(DonateEnTest, CountIsAddedToAFileWithoutTheSection) {
  // CRLF file without a TIMES section; the expected result appends the section with CRLF and keeps
  // the comment line and other section.
  WriteSettings("; kept\r\n[LANGUAGE]\r\nDefault=German\r\n");
  auto en = Make();
  WaitForExchange(*en);
  en->Remind("German", false);
  en.reset();
  EXPECT_EQ(ReadSettings(), "; kept\r\n[LANGUAGE]\r\nDefault=German\r\n[TIMES]\r\nCount=1\r\n");
}

TEST_F(DonateEnTest, MissingFileCountsFromZeroAndIsNotCreated) {
  std::vector<SeenWindow> seen;
  ModalScript script;
  script.Then(CountDownThen(seen, false));
  auto en = Make();
  WaitForExchange(*en);
  en->Remind("English", false);
  en->Remind("English", false);
  EXPECT_EQ(seen.size(), 1u);
  en.reset();
  // The reminder still counted from zero, but destruction must not create a settings file that was
  // absent.
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

TEST_F(DonateEnTest, FreedBeforeTheCountWasReadLeavesTheStoredCount) {
  WriteSettings("[TIMES]\nCount=7\n");
  // A 60 s start delay frees the object before the count is read, so the stored 7 must not be
  // replaced by 0.
  Make(QString(), 10000, 60000).reset();
  EXPECT_EQ(ReadSettings(), "[TIMES]\nCount=7\n");
}

TEST_F(DonateEnTest, UnreadableCountStartsAtZero) {
  WriteSettings("[TIMES]\nCount=seven\n");
  auto en = Make();
  WaitForExchange(*en);
  EXPECT_EQ(en->Count(), 0);
}

TEST_F(DonateEnTest, ManualLinkWaitsOneSecondAndThanks) {
  std::vector<SeenWindow> seen;
  std::vector<QString> boxes;
  ModalScript script;
  script.Then(CountDownThen(seen, true)).Then(AnswerBox(boxes));
  WriteSettings("[TIMES]\nCount=5\n");
  auto en = Make();
  WaitForExchange(*en);
  // The second argument true is the manual link; the caption's "(1)" shows a one-second wait
  // there.
  EXPECT_TRUE(en->Remind("Italian", true));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Ho donato (1)");
  // Placed before the platform adds its frame margins.
  EXPECT_LE(seen[0].offCentre.manhattanLength(), 8);
  EXPECT_FALSE(seen[0].strict);
  EXPECT_TRUE(seen[0].closeButton);
  EXPECT_EQ(boxes, std::vector<QString>{"Informazioni|Grazie di cuore per la tua donazione."});
  EXPECT_EQ(en->Count(), 5);  // the manual link does not count
}

TEST_F(DonateEnTest, ManualLinkClosedWithoutDonatingShowsNoThanks) {
  std::vector<SeenWindow> seen;
  ModalScript script;
  script.Then(CountDownThen(seen, false));
  auto en = Make();
  EXPECT_FALSE(en->Remind("English", true));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(script.Unexpected.empty());
}

TEST_F(DonateEnTest, ServiceSendsAnEmptyFormPostOnce) {
  auto en = MakeAnswered("donate1105030");
  // Exactly one POST with an empty form body over one connection.
  ASSERT_EQ(m_service.Requests.size(), 1u);
  EXPECT_EQ(m_service.Requests[0].Method, "POST");
  EXPECT_EQ(m_service.Requests[0].Path, kServicePath);
  EXPECT_EQ(m_service.Requests[0].ContentType, "application/x-www-form-urlencoded");
  EXPECT_TRUE(m_service.Requests[0].Body.isEmpty());
  EXPECT_TRUE(en->Options().Enabled);
  EXPECT_TRUE(en->Options().Strict);
  EXPECT_EQ(en->Options().Interval, 5);
  EXPECT_EQ(en->Options().Wait, 30);
  EXPECT_EQ(m_service.Connections, 1);
}

TEST_F(DonateEnTest, ServiceSwitchesTheAutomaticReminderOffButNotTheLink) {
  WriteSettings("[TIMES]\nCount=1\n");  // the next conversion would be reminded
  std::vector<SeenWindow> seen;
  std::vector<QString> boxes;
  ModalScript script;
  script.Then(CountDownThen(seen, true)).Then(AnswerBox(boxes));
  auto en = MakeAnswered("donate0005010");
  EXPECT_FALSE(en->Options().Enabled);
  // With the reminder off, no window shows and the count stays 1.
  EXPECT_TRUE(en->Remind("English", false));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(en->Count(), 1);
  // The manual link still shows the window with its one-second wait and the thanks box.
  EXPECT_TRUE(en->Remind("English", true));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "I have donated (1)");
  EXPECT_EQ(boxes,
            std::vector<QString>{"Information|Thank you very much for your donation to us."});
  en.reset();
  EXPECT_EQ(ReadSettings(), "[TIMES]\nCount=1\n");
}

TEST_F(DonateEnTest, StrictModeAnswersWithTextOneUntilDonateIsClicked) {
  WriteSettings("[TIMES]\nCount=1\n");
  m_service.Route(kServicePath,
                  {200, QByteArray::fromStdString(EncodeDonateReply("donate1103003", kKey))});
  // A donation address is given so the Donate button opens it with the language added as lug.
  auto en = Make(m_service.Url(kServicePath), 10000, 0, "https://donate.example.org/donate.php");
  WaitForExchange(*en);
  std::vector<SeenWindow> seen;
  std::vector<QString> boxes;
  ModalScript script;
  // First window: "donated" without pressing Donate brings a box asking for Donate; the window
  // returns, Donate is pressed, then "donated" brings the thanks box.
  script
      .Then([&](QWidget* modal) {
        auto* w = qobject_cast<FrmDonateMsg*>(modal);
        if (!w) return false;
        seen.push_back(Look(w, 0));
        while (!w->BtnDonated->isEnabled()) w->Timer1Timer();
        QTimer::singleShot(0, w->BtnDonated, &QPushButton::click);
        return true;
      })
      .Then(AnswerBox(boxes))
      .Then([&](QWidget* modal) {
        auto* w = qobject_cast<FrmDonateMsg*>(modal);
        if (!w) return false;
        // The click goes through OpenUrl, which records the donation address checked below.
        w->BtnDonate->click();
        QTimer::singleShot(0, w->BtnDonated, &QPushButton::click);
        return true;
      })
      .Then(AnswerBox(boxes));
  EXPECT_TRUE(en->Remind("Spanish", false));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].strict);
  EXPECT_FALSE(seen[0].closeButton);
  EXPECT_EQ(seen[0].caption, "Ya he donado (3)");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Información|Por favor, haga clic en el botón \"Donar\", gracias.");
  EXPECT_EQ(boxes[1], "Información|Muchas gracias por su donación.");
  ASSERT_EQ(m_opened.size(), 1u);
  EXPECT_EQ(m_opened[0].toString(QUrl::FullyEncoded),
            "https://donate.example.org/donate.php?lug=Spanish");
  // The automatic reminder still counted this conversion, from 1 to 2.
  EXPECT_EQ(en->Count(), 2);
  EXPECT_TRUE(script.Unexpected.empty());
}

TEST_F(DonateEnTest, ServiceTextsAreShownLiterally) {
  std::vector<SeenWindow> seen;
  ModalScript script;
  script.Then(CountDownThen(seen, false));
  // Languages are split by "|" and each language's three parts by "^", which the asserts map to
  // hello, message and note.
  auto en = MakeAnswered(
      "donate1010060English:<b>Hi</b>^<a href=\"https://x.example\">x</a>^<img src=q>|"
      "German:Hallo^^");
  // Lower-case "english" still finds the English texts.
  en->Remind("english", true);
  ASSERT_EQ(seen.size(), 1u);
  // Markup shows up as literal label text, not interpreted.
  EXPECT_EQ(seen[0].hello, "<b>Hi</b>");
  EXPECT_EQ(seen[0].message, "<a href=\"https://x.example\">x</a>");
  EXPECT_EQ(seen[0].note, "<img src=q>");
  EXPECT_EQ(en->Texts().Text("German", DonateText::Hello), "Hallo");
}

TEST_F(DonateEnTest, RedirectsAreFollowed) {
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    LocalHttpService service;
    // Reply fields here are status, body and the Location target.
    service.Route(kServicePath, {status, "moved", "/v2/msg"});
    service.Route("/v2/msg",
                  {200, QByteArray::fromStdString(EncodeDonateReply("donate1004045", kKey))});
    DonateEn::Environment environment;
    environment.Addresses = {service.Url(kServicePath).toStdString(), "", kKey};
    environment.StartDelayMs = 0;
    DonateEn en(SettingsPath(), environment, nullptr);
    WaitForExchange(en);
    ASSERT_EQ(service.Requests.size(), 2u);
    EXPECT_EQ(service.Requests[1].Path, "/v2/msg");
    // Interval 4 and Wait 45 come only from the redirected route's reply, proving it was used.
    EXPECT_EQ(en.Options().Interval, 4);
    EXPECT_EQ(en.Options().Wait, 45);
  }
}

// A loopback certificate made for the run, trusted by this process only.
struct LoopbackTls {
  QSslCertificate Certificate;
  QSslKey Key;
};
std::optional<LoopbackTls> MakeLoopbackTls(const test::TempDir& dir) {
  if (!test::ToolAvailable("openssl")) return std::nullopt;
  const std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
  // -nodes leaves the key unencrypted so QSslKey reads it without a passphrase.
  const test::CommandResult made = test::RunCommand(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout " +
      test::ShellQuote(key) + " -out " + test::ShellQuote(cert));
  if (made.exitCode != 0) return std::nullopt;
  QFile certFile(QString::fromStdString(cert)), keyFile(QString::fromStdString(key));
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  LoopbackTls tls{QSslCertificate(&certFile, QSsl::Pem), QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem)};
  if (tls.Certificate.isNull() || tls.Key.isNull()) return std::nullopt;
  QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
  trusting.addCaCertificate(tls.Certificate);
  // Every later socket in this process that uses the default configuration now trusts the
  // certificate.
  QSslConfiguration::setDefaultConfiguration(trusting);
  return tls;
}

TEST_F(DonateEnTest, RedirectsNeverGoFromHttpsDownToHttp) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  const std::optional<LoopbackTls> tls = MakeLoopbackTls(m_dir);
  if (!tls) GTEST_SKIP() << "openssl could not make a loopback certificate";
  const QByteArray answer = QByteArray::fromStdString(EncodeDonateReply("donate1004045", kKey));
  LocalHttpService secure(tls->Certificate, tls->Key);
  m_service.Route("/plain", {200, answer});
  // /down points at the plain HTTP service; /up points at a relative path on the same HTTPS
  // server.
  secure.Route("/down", {302, "", m_service.Url("/plain").toUtf8()});
  secure.Route("/up", {302, "", "/secure"});
  secure.Route("/secure", {200, answer});

  auto followed = Make(secure.Url("/up"));
  WaitForExchange(*followed);
  EXPECT_EQ(followed->Options().Interval, 4);  // HTTPS to HTTPS is followed

  auto refused = Make(secure.Url("/down"));
  WaitForExchange(*refused);
  ASSERT_FALSE(secure.Requests.empty());
  EXPECT_EQ(secure.Requests.back().Path, "/down");
  // Interval keeps the default 10 because the downgrade was refused, and the plain service saw no
  // connection.
  EXPECT_EQ(refused->Options().Interval, 10);
  EXPECT_EQ(m_service.Connections, 0);
}

TEST_F(DonateEnTest, AServiceThatNeverAnswersIsGivenUp) {
  // The fourth field makes the route never answer; with a 300 ms transfer timeout, the 250 ms
  // lower bound allows for timer slack.
  m_service.Route(kServicePath, {200, {}, {}, true});
  QElapsedTimer clock;
  clock.start();
  auto en = Make(m_service.Url(kServicePath), 300);
  WaitForExchange(*en);
  EXPECT_GE(clock.elapsed(), 250);
  EXPECT_EQ(m_service.Requests.size(), 1u);
  EXPECT_TRUE(en->Options().Enabled);
  EXPECT_EQ(en->Options().Interval, 10);
}

TEST_F(DonateEnTest, FailedOrMalformedAnswersChangeNothing) {
  const std::string good = EncodeDonateReply("donate0105030English:H^M^N", kKey);
  struct Case {
    const char* name;
    LocalHttpService::Reply reply;
  };
  // Each case breaks one part of a valid reply: error status, empty or plain body, non-hex
  // characters at offsets 10–11, the wrong key, an extra character before the prefix, truncation
  // to 9 characters, 100 KiB of padding, or a redirect to itself.
  const Case cases[] = {
      {"not found", {404, QByteArray::fromStdString(good)}},
      {"server error", {500, QByteArray::fromStdString(good)}},
      {"empty", {200, ""}},
      {"plain words", {200, "Service temporarily unavailable"}},
      {"not hex inside",
       {200, QByteArray::fromStdString(good.substr(0, 10) + "zz" + good.substr(12))}},
      {"other key",
       {200, QByteArray::fromStdString(EncodeDonateReply("donate0105030", "12345678"))}},
      {"no donate prefix",
       {200, QByteArray::fromStdString(EncodeDonateReply("xdonate0105030", kKey))}},
      {"cut short", {200, QByteArray::fromStdString(good.substr(0, 9))}},
      {"oversized", {200, QByteArray::fromStdString(good) + QByteArray(100 * 1024, '0')}},
      {"redirect loop", {302, "", "/tools/donatemsg.php"}},
  };
  // Default-constructed texts serve as the built-in values the failed exchanges must keep.
  const DonateTexts builtIn;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpService service;
    service.Route(kServicePath, c.reply);
    DonateEn::Environment environment;
    environment.Addresses = {service.Url(kServicePath).toStdString(), "", kKey};
    environment.StartDelayMs = 0;
    DonateEn en(SettingsPath(), environment, nullptr);
    WaitForExchange(en);
    EXPECT_TRUE(en.Options().Enabled);
    EXPECT_FALSE(en.Options().Strict);
    EXPECT_EQ(en.Options().Interval, 10);
    EXPECT_EQ(en.Options().Wait, 60);
    EXPECT_EQ(en.Texts().Text("English", DonateText::Hello),
              builtIn.Text("English", DonateText::Hello));
  }
}

TEST_F(DonateEnTest, NoRequestWithoutAWebAddress) {
  m_service.Route(kServicePath,
                  {200, QByteArray::fromStdString(EncodeDonateReply("donate0", kKey))});
  const QString port = QString::number(QUrl(m_service.Url(kServicePath)).port());
  // Empty, blank, non-HTTP schemes, a missing scheme and a missing host must all be skipped
  // without connecting.
  const QString addresses[] = {
      "",
      "   ",
      "ftp://127.0.0.1:" + port + kServicePath,
      "file:///etc/hostname",
      "127.0.0.1:" + port + kServicePath,
      "http:///tools/donatemsg.php",
  };
  for (const QString& address : addresses) {
    SCOPED_TRACE(address.toStdString());
    auto en = Make(address);
    WaitForExchange(*en);
    EXPECT_TRUE(en->Options().Enabled);
  }
  EXPECT_EQ(m_service.Connections, 0);
}

TEST_F(DonateEnTest, DonationPageCarriesTheLanguage) {
  struct Case {
    std::string donateUrl;
    QString language;
    QString expected;
  };
  const QString support = QStringLiteral("file:///usr/share/pictavo/help-English.html#support");
  // An empty or non-web donation address falls back to the support page; otherwise lug is appended
  // percent-encoded as UTF-8 (ê becomes %C3%AA), after any existing query.
  const Case cases[] = {
      {"", "English", support},
      {"", "Chinese", "file:///usr/share/pictavo/help-Chinese.html#support"},
      {"https://donate.example.org/donate.php", "Chinese",
       "https://donate.example.org/donate.php?lug=Chinese"},
      {"https://donate.example.org/donate.php", "Português & more=1",
       "https://donate.example.org/donate.php?lug=Portugu%C3%AAs%20%26%20more%3D1"},
      {"http://donate.example.org/donate.php?from=app", "German",
       "http://donate.example.org/donate.php?from=app&lug=German"},
      {"javascript:alert(1)", "English", support},
      {"file:///tmp/x.html", "English", support},
  };
  for (const Case& c : cases) {
    // The 60 s start delay keeps the exchange from running while the URL is built.
    auto en = Make(QString(), 10000, 60000, c.donateUrl);
    EXPECT_EQ(en->DonationPageUrl(c.language).toString(QUrl::FullyEncoded), c.expected)
        << c.donateUrl;
  }
}

}  // namespace
}  // namespace pictavo

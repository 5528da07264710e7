/*
 * Checks the donation window. A countdown shown in the "donated" button caption keeps that button
 * disabled and the window open until it ends. Strict mode drops the close button and insists on
 * the donate button first, and service texts are shown literally. Shown builds the window over its
 * own copy of the texts, with a callback that records each name the window passes on. Most tests
 * step the countdown by calling Timer1Timer directly.
 */
#include "donate/frm_donate_msg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "donate_test_helpers.h"

namespace pictavo {
namespace {

// texts is declared before window, so the copy is fully constructed before the window is built
// from it; swapping the two fields would break that.
struct Shown {
  explicit Shown(const QString& language, int seconds, bool strict,
                 const DonateTexts& texts = DonateTexts())
      : texts(texts), window(language, this->texts, seconds, strict, [this](const QString& name) {
          opened.push_back(name);
        }) {
    window.show();
  }
  DonateTexts texts;
  FrmDonateMsg window;
  std::vector<QString> opened;
};

// A wait of n shows (n) down to (1), then the bare caption. The last tick enables the button and
// stops the timer, and a wait of 0 still shows (0) until the first tick.
TEST(FrmDonateMsg, CountsDownInTheCaptionThenEnables) {
  struct Case {
    int seconds;
    std::vector<QString> captions;  // before the first tick, then after each
  };
  const Case cases[] = {
      {3, {"I have donated (3)", "I have donated (2)", "I have donated (1)", "I have donated"}},
      {1, {"I have donated (1)", "I have donated"}},  // the manual link's wait
      {0, {"I have donated (0)", "I have donated"}},
  };
  for (const Case& c : cases) {
    Shown shown("English", c.seconds, false);
    FrmDonateMsg& w = shown.window;
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 1000);
    for (size_t i = 0; i < c.captions.size(); ++i) {
      if (i > 0) w.Timer1Timer();
      const bool last = i + 1 == c.captions.size();
      EXPECT_EQ(w.BtnDonated->text(), c.captions[i]) << c.seconds << " tick " << i;
      EXPECT_EQ(w.BtnDonated->isEnabled(), last) << c.seconds << " tick " << i;
    }
    EXPECT_FALSE(w.Timer1->isActive());
  }
}

TEST(FrmDonateMsg, RealTimerEnablesTheManualWindowAfterOneSecond) {
  Shown shown("English", 1, false);
  EXPECT_FALSE(shown.window.BtnDonated->isEnabled());
  // QTRY runs the event loop while polling, so the real one-second timer fires within the 3000 ms
  // limit.
  QTRY_VERIFY_WITH_TIMEOUT(shown.window.BtnDonated->isEnabled(), 3000);
  EXPECT_EQ(shown.window.BtnDonated->text(), "I have donated");
}

// During the countdown, close(), Escape, reject() and the disabled button all leave the window
// open. Two ticks end a two-second wait, after which Escape closes it as rejected.
TEST(FrmDonateMsg, CannotBeClosedDuringTheCountdown) {
  Shown shown("English", 2, false);
  FrmDonateMsg& w = shown.window;
  w.close();
  EXPECT_TRUE(w.isVisible());
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  w.reject();
  EXPECT_TRUE(w.isVisible());
  w.BtnDonated->click();  // disabled: no effect
  EXPECT_TRUE(w.isVisible());

  w.Timer1Timer();
  w.Timer1Timer();
  ASSERT_TRUE(w.BtnDonated->isEnabled());
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST(FrmDonateMsg, CloseButtonEndsWithoutDonated) {
  Shown shown("English", 1, false);
  shown.window.Timer1Timer();
  shown.window.close();
  EXPECT_FALSE(shown.window.isVisible());
  EXPECT_EQ(shown.window.result(), QDialog::Rejected);
}

// Both modes lose minimise and maximise and keep the fixed 584 by 200 size; only the close button
// and system menu depend on strict.
TEST(FrmDonateMsg, StrictModeHasNoTitleBarButtons) {
  for (bool strict : {false, true}) {
    Shown shown("English", 1, strict);
    const Qt::WindowFlags flags = shown.window.windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), !strict);
    EXPECT_EQ(flags.testFlag(Qt::WindowSystemMenuHint), !strict);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(shown.window.size(), QSize(584, 200));
  }
}

TEST(FrmDonateMsg, StrictDonatedAsksForDonateFirst) {
  Shown shown("German", 1, true);
  FrmDonateMsg& w = shown.window;
  w.Timer1Timer();
  std::vector<QString> boxes;
  ModalScript script;
  // The box is modal, so the click below returns only after the script closes it; done() is queued
  // because the script runs inside a timer slot.
  script.Then([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    boxes.push_back(box->windowTitle() + "|" + box->text());
    QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
    return true;
  });
  w.BtnDonated->click();  // blocks in the box until the script closes it
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Information|Bitte klicken Sie auf die Schaltfläche \"Spenden\", danke.");
  EXPECT_TRUE(shown.opened.empty());

  // Clicking donate records the language and sets DonateClicked; after that, the donated button
  // closes the window as accepted with no box.
  w.BtnDonate->click();
  EXPECT_TRUE(w.DonateClicked());
  EXPECT_EQ(shown.opened, std::vector<QString>{"German"});
  w.BtnDonated->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(script.Unexpected.empty());
}

// Service texts may carry markup: every label must show it as plain text and not open links, and
// the lower-case name still reaches the French row.
TEST(FrmDonateMsg, ShowsTheLanguageRowAndServiceTextsLiterally) {
  DonateTexts texts;
  texts.Replace(DonateTexts::Row("French"), DonateText::Hello, "<b>Salut</b>");
  texts.Replace(DonateTexts::Row("French"), DonateText::Note, "<a href=\"http://x\">clic</a>");
  Shown shown("french", 60, false, texts);
  FrmDonateMsg& w = shown.window;
  EXPECT_EQ(w.windowTitle(), "Faire un don");
  EXPECT_EQ(w.LabelHello->text(), "<b>Salut</b>");
  EXPECT_EQ(w.LabelMsg2->text(), "<a href=\"http://x\">clic</a>");
  for (QLabel* label : {w.LabelHello, w.LabelMsg1, w.LabelMsg2}) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_FALSE(label->openExternalLinks());
  }
  EXPECT_EQ(w.BtnDonate->text(), "Faire un don");
  EXPECT_EQ(w.BtnDonated->text(), "J'ai fait un don (60)");
  EXPECT_EQ(w.LabelMsg2->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x00));
}

TEST(FrmDonateMsg, LooksDesigned) {
  Shown shown("English", 60, false);
  FrmDonateMsg& w = shown.window;
  EXPECT_FALSE(w.Image1->pixmap().isNull());
  EXPECT_FALSE(w.BtnDonate->icon().isNull());
  const QImage image = w.grab().toImage();
  EXPECT_EQ(image.pixelColor(w.width() - 3, 3), QColor(Qt::white));
  // The picture is not blank: its centre holds colour.
  const QPoint centre = w.Image1->geometry().center();
  EXPECT_NE(image.pixelColor(centre), QColor(Qt::white));
  for (QWidget* child : {static_cast<QWidget*>(w.LabelHello), static_cast<QWidget*>(w.LabelMsg1),
                         static_cast<QWidget*>(w.LabelMsg2), static_cast<QWidget*>(w.BtnDonate),
                         static_cast<QWidget*>(w.BtnDonated), static_cast<QWidget*>(w.Image1)}) {
    EXPECT_TRUE(w.rect().contains(child->geometry())) << child->objectName().toStdString();
  }
}

// Saves one picture per language only when the variable is set, each after one tick, so the
// caption shows a part-run countdown.
TEST(FrmDonateMsg, Screenshots) {
  const QString folder = qEnvironmentVariable("PICTAVO_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "PICTAVO_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);
  for (const char* language :
       {"English", "German", "French", "Spanish", "Italian", "Portuguese", "Chinese"}) {
    Shown shown(language, 60, false);
    shown.window.Timer1Timer();
    const QString file = QDir(folder).filePath(QStringLiteral("donate_%1.png").arg(language));
    EXPECT_TRUE(shown.window.grab().save(file)) << file.toStdString();
  }
}

}  // namespace
}  // namespace pictavo

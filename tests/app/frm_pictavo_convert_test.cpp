// The Convert command from the window: its checks, the save dialog, the
// locked controls, the closing messages, and closing the window mid-run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>

#include "app/frm_pictavo.h"
#include "convert/widgets/conversion_runner.h"
#include "imagelist/image_list_item.h"
#include "main_window_fixture.h"
#include "support/convert_fixtures.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// One message box as ModalScript found it: title, text and icon.
struct ShownMessage {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the modal dialogs the command opens, in order, and records every
// message box it closes. Each answer waits for a dialog of its kind.
class ModalScript : public QObject {
 public:
  using Answer = std::function<void(QWidget*)>;

  // The 5 ms timer keeps firing inside a dialog's own exec() loop, which is how scripted answers
  // reach dialogs opened from within a click.
  ModalScript() {
    connect(&m_timer, &QTimer::timeout, this, &ModalScript::Poll);
    m_timer.start(5);
  }
  // The save dialog gets name, typed in folder, and is accepted.
  void SaveAs(const QString& folder, const QString& name) {
    // The folder and name are copied into the answer, which runs later from Poll.
    Then<QFileDialog>([folder, name](QFileDialog* dialog) {
      dialog->setDirectory(folder);
      // Typed as a user would: the dialog reads its name field on accepting.
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      edit->setText(name);
      // QFileDialog's accept override is not public; the cast calls it through QDialog's public
      // declaration, and virtual dispatch still reaches the file dialog's version.
      static_cast<QDialog*>(dialog)->accept();  // runs the dialog's own checks
    });
  }
  // The question whether to replace an existing file gets Yes.
  void ConfirmOverwrite() {
    Then<QMessageBox>([](QMessageBox* box) {
      // A box without Yes fails the test with its text instead of being clicked.
      ASSERT_NE(box->button(QMessageBox::Yes), nullptr) << box->text().toStdString();
      box->button(QMessageBox::Yes)->click();
    });
  }
  // The save dialog is rejected, as with a user's Cancel.
  void CancelDialog() {
    Then<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  }
  // A message box gets its OK, after a screenshot when one is named.
  void Acknowledge(const QString& screenshot = {}) {
    // The message is recorded before the box closes; accept() ends its exec() loop so the command
    // can go on.
    Then<QMessageBox>([this, screenshot](QMessageBox* box) {
      Messages.push_back({box->windowTitle(), box->text(), box->icon()});
      if (!screenshot.isEmpty()) test::SaveScreenshot(box, screenshot);
      box->accept();
    });
  }
  // True once every queued answer has been used; a step still waiting means its dialog never
  // appeared.
  bool Done() const { return m_steps.empty(); }

  std::vector<ShownMessage> Messages;

 private:
  struct Step {
    const QMetaObject* Kind;
    Answer Run;
  };
  // Each step keeps the dialog class's meta-object for the inheritance check in Poll, and a
  // wrapper that casts the widget back to that class.
  template <typename Dialog>
  void Then(std::function<void(Dialog*)> answer) {
    m_steps.push_back({&Dialog::staticMetaObject,
                       [answer](QWidget* modal) { answer(static_cast<Dialog*>(modal)); }});
  }

  // Runs on every tick and answers at most one dialog, the front step's, and only when the active
  // modal widget is of its kind.
  void Poll() {
    // Answered dialogs may stay up a moment while they close.
    m_answered.erase(
        std::remove_if(m_answered.begin(), m_answered.end(),
                       [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); }),
        m_answered.end());
    // Nothing happens while an answer is scheduled but not yet run, when no modal is up, or when
    // the one up was already answered.
    QWidget* modal = QApplication::activeModalWidget();
    if (m_answering || !modal || !modal->isVisible()) return;
    if (std::find(m_answered.begin(), m_answered.end(), modal) != m_answered.end()) return;
    // A dialog with no step left fails the test and is rejected, so the command's exec() returns
    // instead of hanging.
    if (m_steps.empty()) {
      ADD_FAILURE() << "unexpected dialog: " << modal->metaObject()->className();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    // A dialog of another kind is left alone; the front step waits until its own kind comes up.
    if (!modal->metaObject()->inherits(m_steps.front().Kind)) return;
    Answer answer = std::move(m_steps.front().Run);
    m_steps.pop_front();
    // Set until the scheduled call runs, so the next ticks don't queue a second answer for the
    // same dialog.
    m_answering = true;
    m_answered.emplace_back(modal);
    // Answered from a fresh call, as an answer may open the next dialog.
    QTimer::singleShot(0, modal, [this, answer, modal] {
      // Cleared first: if the answer opens another modal, that dialog's exec() loop runs inside
      // answer(), and Poll must be free to answer it there.
      m_answering = false;
      answer(modal);
    });
  }

  QTimer m_timer;
  // Answers still to give, in the order their dialogs are expected.
  std::deque<Step> m_steps;
  bool m_answering = false;
  // Answered dialogs that are still visible; the guarded pointers turn null when a dialog is
  // deleted, and Poll drops them then.
  std::vector<QPointer<QWidget>> m_answered;
};

class ConvertCommand : public ::testing::Test {
 protected:
  // Each window reads Options.ini and a Languages folder inside its own fresh temporary folder,
  // which holds no language pack; calling SetUp again replaces the window, as the table-driven
  // tests do per case.
  void SetUp() override {
    window = std::make_unique<FrmPictavo>(dir.filePath(QStringLiteral("Options.ini")),
                                          dir.filePath(QStringLiteral("Languages")));
  }

  // Writes a JPEG of the given size under the test's file folder and returns its path.
  std::string Photo(const std::string& name, int width = 300, int height = 200) {
    const std::string path = files.File(name);
    test::WriteJpeg(path, width, height);
    return path;
  }
  // Appends straight to the window's image list, without the open dialogs.
  void Add(const std::string& path) { window->Images().Append(MakeImageListItem(path, 0, 1)); }
  QString Output(const std::string& name) const { return QString::fromStdString(files.File(name)); }

  // Clicks Convert and waits until the job (if any) has ended and its
  // message has been answered.
  void ConvertAndWait() {
    // The scripted dialogs are answered inside this click, so once it returns the runner exists if
    // a job was started.
    window->BtnConvert->click();
    auto* runner = window->findChild<ConversionRunner*>(QStringLiteral("ConversionRunner"));
    // Without a running job, as after a failed check or a cancelled dialog, there is nothing to
    // wait for.
    if (runner && runner->IsRunning()) {
      QSignalSpy finished(runner, &ConversionRunner::Finished);
      ASSERT_TRUE(finished.wait(60000));
    }
    // Up to 200 waits of 10 ms, about two seconds, for the closing message to be answered.
    for (int i = 0; i < 200 && !script.Done(); ++i) QTest::qWait(10);
    EXPECT_TRUE(script.Done());
  }

  // The 19 controls a running job disables; CheckBoxHor is also disabled with a custom page size,
  // so the success test skips it when checking they come back.
  QWidgetList LockedControls() const {
    FrmPictavo& w = *window;
    return {w.BtnOpenFiles,   w.BtnOpenFolder, w.BtnConvert,    w.ComboBoxSize,    w.SpinEditScale,
            w.SpinEditMargin, w.CheckBoxNum,   w.ComboBoxCop,   w.SpinEditQuality, w.ComboBoxPos,
            w.ComboBoxMerge,  w.BtnPrev,       w.EditTitle,     w.EditAuthor,      w.EditSubject,
            w.EditKeywords,   w.CheckBoxHor,   w.SpinEditWidth, w.SpinEditHeight};
  }

  QTemporaryDir dir;
  test::TempDir files;
  std::unique_ptr<FrmPictavo> window;
  ModalScript script;
};

TEST_F(ConvertCommand, PreconditionsStopWithInformation) {
  struct Case {
    const char* name;
    int images;
    double margin;
    const char* key;
  };
  // The first case has no images at all, the second one image with margins that A4 cannot hold.
  const Case cases[] = {{"empty list", 0, 1.0, "MS_Tip4"},
                        {"margins too large for A4", 1, 10.0, "MS_Tip8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new window; the script is shared, so its Messages are cleared at the
    // end of the loop.
    SetUp();
    for (int i = 0; i < c.images; ++i) Add(Photo("p" + std::to_string(i) + ".jpg"));
    window->ComboBoxSize->setCurrentIndex(4);  // A4
    window->SpinEditMargin->setValue(c.margin);
    script.Acknowledge();
    ConvertAndWait();
    ASSERT_EQ(script.Messages.size(), 1u);
    // Texts come from window->Msg, so the check holds whatever texts the window loaded.
    EXPECT_EQ(script.Messages[0].Text, window->Msg(QString::fromLatin1(c.key)));
    EXPECT_EQ(script.Messages[0].Caption, window->Msg(QStringLiteral("MS_Info")));
    EXPECT_EQ(script.Messages[0].Icon, QMessageBox::Information);
    // No job was started.
    EXPECT_EQ(window->findChild<ConversionRunner*>(), nullptr);
    script.Messages.clear();
  }
}

TEST_F(ConvertCommand, CancelledDialogChangesNothing) {
  Add(Photo("a.jpg"));
  // Only the cancel is queued, so any message box after it would be reported as unexpected.
  script.CancelDialog();
  ConvertAndWait();
  EXPECT_TRUE(script.Messages.empty());
  EXPECT_EQ(window->findChild<ConversionRunner*>(), nullptr);
  EXPECT_FALSE(window->PanelState->isVisibleTo(window.get()));
  EXPECT_TRUE(window->BtnConvert->isEnabled());
  // The save dialog asks only for PDF files, adds .pdf to a bare name and keeps overwrite
  // confirmation on, which the overwrite cases below depend on.
  EXPECT_EQ(window->SaveDialog1->windowTitle(), window->Msg(QStringLiteral("MS_SaveAs")));
  EXPECT_EQ(window->SaveDialog1->nameFilters(), QStringList{QStringLiteral("Adobe PDF (*.pdf)")});
  EXPECT_EQ(window->SaveDialog1->defaultSuffix(), QStringLiteral("pdf"));
  EXPECT_FALSE(window->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(ConvertCommand, SuccessNamesTheFileAndTheEntriesLeftEmpty) {
  // Six readable photos and one path never written give seven entries.
  for (int i = 0; i < 6; ++i) Add(Photo("p" + std::to_string(i) + ".jpg", 1200, 900));
  const std::string gone = files.File("gone.jpg");
  Add(gone);
  // Custom size: the size fields are enabled and landscape is not.
  window->ComboBoxSize->setCurrentIndex(window->ComboBoxSize->count() - 1);
  window->EditTitle->setText(QStringLiteral("Holiday"));
  // Snapshots of the settings and the list, compared once the job ends.
  const ConversionSettings before = window->ReadConversionSettings();
  const std::vector<ImageListItem> listBefore = window->Images().Items();
  ASSERT_TRUE(window->SpinEditWidth->isEnabled());
  ASSERT_FALSE(window->CheckBoxHor->isEnabled());

  const QString output = Output("out.pdf");
  // Stripping the folder and its separator leaves the bare name out.pdf to type into the dialog.
  script.SaveAs(QString::fromStdString(files.Path()),
                output.mid(static_cast<int>(files.Path().size()) + 1));
  script.Acknowledge();
  window->BtnConvert->click();

  // Running: progress shown, the controls that could change the job locked.
  auto* runner = window->findChild<ConversionRunner*>(QStringLiteral("ConversionRunner"));
  ASSERT_NE(runner, nullptr);
  // Its end can only arrive through the event loop, so it still runs here.
  ASSERT_TRUE(runner->IsRunning());
  {
    EXPECT_TRUE(window->PanelState->isVisibleTo(window.get()));
    EXPECT_EQ(window->LabelWait->text(), window->Msg(QStringLiteral("MS_Processing")));
    // The progress bar counts the seven entries.
    EXPECT_EQ(window->RzProgressBar1->maximum(), 7);
    for (QWidget* control : LockedControls())
      EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    QSignalSpy finished(runner, &ConversionRunner::Finished);
    ASSERT_TRUE(finished.wait(60000));
  }
  for (int i = 0; i < 200 && !script.Done(); ++i) QTest::qWait(10);
  ASSERT_TRUE(script.Done());

  ASSERT_EQ(script.Messages.size(), 1u);
  const ShownMessage& message = script.Messages[0];
  EXPECT_EQ(message.Caption, window->Msg(QStringLiteral("MS_Info")));
  EXPECT_EQ(message.Icon, QMessageBox::Information);
  // The message begins with the output path, a newline and the success text, and further on names
  // the missing file.
  EXPECT_TRUE(message.Text.startsWith(output + QLatin1Char('\n') +
                                      window->Msg(QStringLiteral("MS_Success"))))
      << message.Text.toStdString();
  EXPECT_TRUE(message.Text.contains(QString::fromStdString(gone))) << message.Text.toStdString();
  EXPECT_TRUE(std::filesystem::exists(output.toStdString()));
  // Seven pages: the missing entry still gets a page.
  EXPECT_EQ(test::ReadPdfLayout(output.toStdString()).Pages.size(), 7u);

  // Restored exactly, the list and the settings untouched.
  EXPECT_FALSE(window->PanelState->isVisibleTo(window.get()));
  EXPECT_TRUE(window->SpinEditWidth->isEnabled());
  EXPECT_TRUE(window->SpinEditHeight->isEnabled());
  // CheckBoxHor stays disabled as it was before the run: each control returns to its own earlier
  // state, not simply to enabled.
  EXPECT_FALSE(window->CheckBoxHor->isEnabled());
  for (QWidget* control : LockedControls()) {
    if (control == window->CheckBoxHor) continue;
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  }
  const ConversionSettings after = window->ReadConversionSettings();
  EXPECT_EQ(after.Size, before.Size);
  EXPECT_EQ(after.PageWidth, before.PageWidth);
  EXPECT_EQ(after.Margin, before.Margin);
  EXPECT_EQ(after.Title, before.Title);
  // The list keeps its count, order, names and frame angles through the run.
  ASSERT_EQ(window->Images().Count(), static_cast<int>(listBefore.size()));
  for (int i = 0; i < window->Images().Count(); ++i) {
    EXPECT_EQ(window->Images().Item(i).SourceName, listBefore[i].SourceName);
    EXPECT_EQ(window->Images().Item(i).FrameAngle, listBefore[i].FrameAngle);
  }
}

// A file that stops short is converted all the same: the success message
// names it under its own heading, not among the entries left empty.
TEST_F(ConvertCommand, SuccessNamesTheFilesThatEndEarly) {
  test::PngOptions o;
  o.width = 300;
  o.height = 200;
  // PNG colour type 2 is truecolour RGB.
  o.colorType = 2;
  // Each sample is the top byte of a multiplicative hash of x, y and the channel, giving noisy
  // image data.
  o.sample = [](int x, int y, int c) {
    return static_cast<uint16_t>(
        (((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u + c)) * 2654435761u) >> 24);
  };
  const test::Bytes whole = test::MakePng(o);
  const std::string cut = files.File("cut.png");
  // Only the first two thirds of the bytes are kept, so the file ends early.
  test::WriteFileBytes(cut, test::Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3));
  Add(Photo("a.jpg"));
  Add(cut);
  script.SaveAs(QString::fromStdString(files.Path()), QStringLiteral("out.pdf"));
  // The success box is also captured as success-ended-early.png.
  script.Acknowledge(QStringLiteral("success-ended-early.png"));
  ConvertAndWait();

  ASSERT_EQ(script.Messages.size(), 1u);
  const ShownMessage& message = script.Messages[0];
  EXPECT_EQ(message.Icon, QMessageBox::Information);
  EXPECT_TRUE(message.Text.startsWith(Output("out.pdf") + QLatin1Char('\n') +
                                      window->Msg(QStringLiteral("MS_Success"))))
      << message.Text.toStdString();
  // No pack in the test's folder: the built-in heading.
  EXPECT_TRUE(message.Text.contains(
      QStringLiteral("\n\n") + QString::fromUtf8("以下图片文件提前结束，缺失的部分留为白色：") +
      QLatin1Char('\n') + QString::fromStdString(cut)))
      << message.Text.toStdString();
  EXPECT_FALSE(message.Text.contains(QStringLiteral("could not read")))
      << message.Text.toStdString();
  // Two pages for two entries: the cut file is converted too.
  EXPECT_EQ(test::ReadPdfLayout(files.File("out.pdf")).Pages.size(), 2u);
}

TEST_F(ConvertCommand, FailuresShowAnErrorAndKeepTheOlderFile) {
  struct Case {
    const char* name;
    bool readable;       // the list's image exists
    const char* output;  // relative to the test folder
    bool hasOlderFile;
    bool showsSaveError;  // MS_Tip5, else the nothing-readable text
  };
  // The first case fails on writing and creates nothing; in the second the only image was never
  // written, so nothing can be read, and the older file is confirmed for replacing yet kept.
  const Case cases[] = {
      {"folder that does not exist", true, "missing/out.pdf", false, true},
      {"no image could be read", false, "old.pdf", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // never-written.jpg is only a path; no file is made for it.
    Add(c.readable ? Photo("a.jpg") : files.File("never-written.jpg"));
    const QString output = Output(c.output);
    // Three known bytes, so any write to the output would change them.
    if (c.hasOlderFile) test::WriteFileBytes(output.toStdString(), {'o', 'l', 'd'});
    script.SaveAs(QString::fromStdString(files.Path()),
                  output.mid(static_cast<int>(files.Path().size()) + 1));
    // An existing file makes the save dialog ask before replacing it, so its Yes is queued between
    // the save and the final message.
    if (c.hasOlderFile) script.ConfirmOverwrite();
    script.Acknowledge();
    ConvertAndWait();
    ASSERT_EQ(script.Messages.size(), 1u);
    const ShownMessage& message = script.Messages[0];
    EXPECT_EQ(message.Caption, window->Msg(QStringLiteral("MS_Error")));
    EXPECT_EQ(message.Icon, QMessageBox::Critical);
    // Only the save failure starts with MS_Tip5; the other case shows the nothing-readable text.
    EXPECT_EQ(message.Text.startsWith(window->Msg(QStringLiteral("MS_Tip5"))), c.showsSaveError)
        << message.Text.toStdString();
    if (c.hasOlderFile) {
      EXPECT_EQ(test::ReadFileText(output.toStdString()), "old");
    } else {
      EXPECT_FALSE(std::filesystem::exists(output.toStdString()));
    }
    EXPECT_TRUE(window->BtnConvert->isEnabled());
    EXPECT_FALSE(window->PanelState->isVisibleTo(window.get()));
    script.Messages.clear();
  }
}

TEST_F(ConvertCommand, ListEmptiedDuringTheRunDoesNotReachTheJob) {
  const std::string photo = Photo("big.jpg", 1600, 1200);
  // Twelve entries of the same 1600 x 1200 photo leave the job work to do while the list is
  // cleared.
  for (int i = 0; i < 12; ++i) Add(photo);
  script.SaveAs(QString::fromStdString(files.Path()), QStringLiteral("out.pdf"));
  script.Acknowledge();
  window->BtnConvert->click();
  auto* runner = window->findChild<ConversionRunner*>(QStringLiteral("ConversionRunner"));
  ASSERT_NE(runner, nullptr);
  ASSERT_TRUE(runner->IsRunning());
  // Cleared while the job runs; the job works from the entries it started with, so all twelve
  // pages still come out.
  window->Images().Clear();
  QSignalSpy finished(runner, &ConversionRunner::Finished);
  ASSERT_TRUE(finished.wait(60000));
  for (int i = 0; i < 200 && !script.Done(); ++i) QTest::qWait(10);
  ASSERT_EQ(script.Messages.size(), 1u);
  EXPECT_EQ(script.Messages[0].Icon, QMessageBox::Information);
  EXPECT_EQ(test::ReadPdfLayout(files.File("out.pdf")).Pages.size(), 12u);
}

TEST_F(ConvertCommand, ClosingMidRunCancelsAndKeepsTheOlderFile) {
  // Sixty 2400 x 1800 entries make a job long enough for the window to be closed during it.
  const std::string photo = Photo("big.jpg", 2400, 1800);
  for (int i = 0; i < 60; ++i) Add(photo);
  const QString output = Output("old.pdf");
  test::WriteFileBytes(output.toStdString(), {'o', 'l', 'd'});
  window->show();
  script.SaveAs(QString::fromStdString(files.Path()),
                output.mid(static_cast<int>(files.Path().size()) + 1));
  script.ConfirmOverwrite();
  window->BtnConvert->click();
  auto* runner = window->findChild<ConversionRunner*>(QStringLiteral("ConversionRunner"));
  ASSERT_NE(runner, nullptr);
  ASSERT_TRUE(runner->IsRunning());
  // The first Progress signal shows the job is under way before the close.
  QSignalSpy progress(runner, &ConversionRunner::Progress);
  ASSERT_TRUE(progress.wait(30000));

  window->close();  // cancels and waits: no message afterwards
  EXPECT_FALSE(runner->IsRunning());
  // A short wait lets any late message box appear; none is queued, so Poll would report one as
  // unexpected.
  QTest::qWait(50);
  EXPECT_TRUE(script.Messages.empty());
  // Cancelling leaves the older file's three bytes as they were.
  EXPECT_EQ(test::ReadFileText(output.toStdString()), "old");
}

}  // namespace
}  // namespace pictavo

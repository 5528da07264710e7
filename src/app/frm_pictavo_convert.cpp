// The Convert command, the layout preview and the window's shadow.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <cmath>

#include "app/form_shadow.h"
#include "app/frm_pictavo.h"
#include "app/language_apply.h"
#include "app/language_pack.h"
#include "convert/conversion_messages.h"
#include "convert/page_setup.h"
#include "convert/widgets/conversion_runner.h"
#include "convert/widgets/frm_preview_pdf.h"
#include "imagelist/image_list_item.h"

namespace pictavo {

namespace {

// Shows a modal box with one OK button and blocks until it is dismissed; the box lives on the
// stack, so nothing of it outlives the call.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                 const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

// Built-in texts of the list of entries that could not be read.
constexpr char kUnreadableHeading[] = "以下图片无法读取，其位置留空：";
constexpr char kNothingReadable[] = "所有图片都无法读取，未创建PDF文件。";
constexpr char kEndedEarlyHeading[] = "以下图片文件提前结束，缺失的部分留为白色：";
// Cap on the lines listed under a heading: with 25 entries, 20 are listed and one final ellipsis
// line stands for the other five.
constexpr int kListedEntries = 20;

// An empty pack text, whether the key is missing or its text is blank, falls back to the built-in
// UTF-8 text.
QString MsgOr(const FrmPictavo& window, const char* key, const char* fallback) {
  const QString text = window.Msg(QString::fromLatin1(key));
  return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// A heading from the pack and at most kListedEntries lines under it.
template <typename Entry, typename Describe>
QString ListedEntriesText(const QString& heading, const std::vector<Entry>& entries,
                          Describe describe) {
  QString text = heading;
  int listed = 0;
  for (const auto& entry : entries) {
    // listed counts the entries already written, so the ellipsis replaces entry 21. With exactly
    // 20 entries no ellipsis appears, and with none the text is the heading alone.
    if (listed++ == kListedEntries) {
      text += QStringLiteral("\n…");
      break;
    }
    text += QLatin1Char('\n') + QString::fromStdString(describe(entry));
  }
  return text;
}

QString UnreadableEntriesText(const FrmPictavo& window,
                              const std::vector<UnreadableEntry>& entries) {
  // The pack's MS_Unreadable text overrides the built-in heading, and DescribeUnreadable gives
  // each entry's line.
  return ListedEntriesText(MsgOr(window, "MS_Unreadable", kUnreadableHeading), entries,
                           DescribeUnreadable);
}

// The entries whose files stopped short, named under the pack's heading.
QString EndedEarlyEntriesText(const FrmPictavo& window,
                              const std::vector<EndedEarlyEntry>& entries) {
  return ListedEntriesText(MsgOr(window, "MS_EndedEarly", kEndedEarlyHeading), entries,
                           EndedEarlyName);
}

// What could start another job or change the settings this one has read,
// beside the landscape box and the size fields, whose states are kept.
QWidgetList LockedWhileConverting(const FrmPictavo& w) {
  // The list is rebuilt from the current pointers on each call. Restore enables every control
  // here, unlike the landscape box and size fields, whose earlier states are saved.
  return {w.BtnOpenFiles,    w.BtnOpenFolder,  w.BtnConvert,    w.ComboBoxSize,
          w.SpinEditScale,   w.SpinEditMargin, w.CheckBoxNum,   w.ComboBoxCop,
          w.SpinEditQuality, w.ComboBoxPos,    w.ComboBoxMerge, w.BtnPrev,
          w.EditTitle,       w.EditAuthor,     w.EditSubject,   w.EditKeywords};
}

}  // namespace

void FrmPictavo::BtnConvertClick() {
  // A click while a job runs does nothing; the button is also disabled then.
  if (m_runner && m_runner->IsRunning()) return;
  if (m_images.Count() == 0) {
    ShowMessage(this, QMessageBox::Information, Msg(QStringLiteral("MS_Info")),
                Msg(QStringLiteral("MS_Tip4")));
    return;
  }
  ConversionSettings settings = ReadConversionSettings();
  // A failing margin check stops before the save dialog, so no output path is asked for.
  if (!MarginCheckPasses(settings)) {
    ShowMessage(this, QMessageBox::Information, Msg(QStringLiteral("MS_Info")),
                Msg(QStringLiteral("MS_Tip8")));
    return;
  }

  SaveDialog1->setWindowTitle(Msg(QStringLiteral("MS_SaveAs")));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setDefaultSuffix(QStringLiteral("pdf"));
  SaveDialog1->setNameFilter(QStringLiteral("Adobe PDF (*.pdf)"));
  // Overwrite confirmation stays on, so choosing an existing file asks first; a name typed without
  // a suffix gets .pdf.
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
  // Cancelling, or accepting with no file, returns before the progress panel or any lock, so the
  // window is left as it was.
  if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return;
  m_outputPath = SaveDialog1->selectedFiles().constFirst();

  // The range is the list count at start; ConversionProgress replaces the maximum if the runner
  // reports another total.
  RzProgressBar1->setRange(0, m_images.Count());
  RzProgressBar1->setValue(0);
  LabelWait->setText(Msg(QStringLiteral("MS_Processing")));
  PanelState->show();
  PanelState->raise();
  LockConversionControls();

  // The runner is created once, parented to this window, and reused. Connecting only here keeps
  // each signal reaching its handler once per job.
  if (!m_runner) {
    m_runner = new ConversionRunner(this);
    m_runner->setObjectName(QStringLiteral("ConversionRunner"));
    connect(m_runner, &ConversionRunner::Progress, this, &FrmPictavo::ConversionProgress);
    connect(m_runner, &ConversionRunner::Finished, this, &FrmPictavo::ConversionFinished);
  }
  // The job works on copies: the list and the settings may change meanwhile.
  m_runner->Start(m_images.Items(), std::move(settings),
                  QFile::encodeName(m_outputPath).toStdString());
}

void FrmPictavo::ConversionProgress(int done, int total) {
  if (RzProgressBar1->maximum() != total) RzProgressBar1->setMaximum(total);
  RzProgressBar1->setValue(done);
}

void FrmPictavo::LockConversionControls() {
  // These three may already be disabled by the page-size choice, so their states are recorded to
  // be restored exactly, not just re-enabled.
  m_horWasEnabled = CheckBoxHor->isEnabled();
  m_widthWasEnabled = SpinEditWidth->isEnabled();
  m_heightWasEnabled = SpinEditHeight->isEnabled();
  CheckBoxHor->setEnabled(false);
  SpinEditWidth->setEnabled(false);
  SpinEditHeight->setEnabled(false);
  for (QWidget* control : LockedWhileConverting(*this)) control->setEnabled(false);
}

void FrmPictavo::RestoreConversionControls() {
  CheckBoxHor->setEnabled(m_horWasEnabled);
  SpinEditWidth->setEnabled(m_widthWasEnabled);
  SpinEditHeight->setEnabled(m_heightWasEnabled);
  for (QWidget* control : LockedWhileConverting(*this)) control->setEnabled(true);
}

void FrmPictavo::ConversionFinished(const ConversionResult& result) {
  // Controls and panel are restored before any early return, so a cancelled job also leaves the
  // window usable.
  RestoreConversionControls();
  PanelState->hide();
  // Closing the window cancelled the job; nothing may be shown or called now.
  if (m_closed || result.Failure == ConversionFailure::Cancelled) return;

  // A file written despite unreadable images still counts as success: path, success text, then
  // each non-empty list of unreadable and ended-early entries, 20 lines at most each.
  const ConversionOutcome outcome = result.Outcome();
  if (outcome == ConversionOutcome::AllConverted ||
      outcome == ConversionOutcome::WrittenWithUnreadable) {
    QString text = QDir::toNativeSeparators(m_outputPath) + QLatin1Char('\n') +
                   Msg(QStringLiteral("MS_Success"));
    if (!result.Unreadable.empty()) {
      text += QStringLiteral("\n\n") + UnreadableEntriesText(*this, result.Unreadable);
    }
    if (!result.EndedEarly.empty()) {
      text += QStringLiteral("\n\n") + EndedEarlyEntriesText(*this, result.EndedEarly);
    }
    ShowMessage(this, QMessageBox::Information, Msg(QStringLiteral("MS_Info")), text);
    // Runs only after the success box is dismissed, since ShowMessage blocks.
    AfterSuccessfulConversion();
    return;
  }
  QString text;
  // When nothing was readable the unreadable entries are listed; any other failure shows MS_Tip5
  // plus DescribeFailure's reason for the output path, if it gives one.
  if (outcome == ConversionOutcome::NothingWritten) {
    text = MsgOr(*this, "MS_NothingReadable", kNothingReadable) + QStringLiteral("\n\n") +
           UnreadableEntriesText(*this, result.Unreadable);
  } else {
    text = Msg(QStringLiteral("MS_Tip5"));
    const std::string reason = DescribeFailure(result, m_outputPath.toStdString());
    if (!reason.empty()) text += QLatin1Char('\n') + QString::fromStdString(reason);
  }
  ShowMessage(this, QMessageBox::Critical, Msg(QStringLiteral("MS_Error")), text);
}

void FrmPictavo::ConvertFormClose() {
  // The job is cancelled and joined before the window goes: an older output
  // file stays as it was.
  if (m_runner) m_runner->CancelAndWait();
  if (m_preview) m_preview->close();
}

LayoutPreviewInput FrmPictavo::ReadLayoutPreviewInput() const {
  LayoutPreviewInput input;
  input.Page.PageWidth = SpinEditWidth->value();
  input.Page.PageHeight = SpinEditHeight->value();
  // The margin is stored in tenths, rounded: 2.3 becomes 23.
  input.Page.MarginTenths = static_cast<int>(std::nearbyint(SpinEditMargin->value() * 10));
  // A hidden merge box means the default GridShape, and a hidden position box means position 4.
  input.Page.Grid = ComboBoxMerge->isHidden()
                        ? GridShape{}
                        : ParseMergeGrid(ComboBoxMerge->currentText().toStdString());
  input.Page.Position = ComboBoxPos->isHidden() ? 4 : ComboBoxPos->currentIndex();
  input.Page.PageNumber = CheckBoxNum->isChecked();
  // Only the entries that fit on the first page, as FirstPageEntryCount works out from the grid
  // and the list count, are read.
  const int count = FirstPageEntryCount(input.Page.Grid, m_images.Count());
  for (int i = 0; i < count; ++i) {
    const ImageListItem& item = m_images.Item(i);
    // Each entry holds the file path, the frame index parsed from the source name and the rotation
    // angle.
    input.Entries.push_back({item.FilePath, ParseFrameIndex(item.SourceName), item.Angle()});
  }
  return input;
}

void FrmPictavo::BtnPrevClick() {
  // The preview is built only when none exists; once it is deleted the QPointer turns null and the
  // next click builds a new one.
  if (!m_preview) {
    auto* preview = new FrmPreviewPDF();
    m_preview = preview;
    const QRect main = frameGeometry();
    const QScreen* screen = this->screen();
    // Without a screen a 1920 x 1080 area is assumed.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // PreviewWindowLeft picks the left edge from the screen's right edge and the main window's
    // left and width; the top matches the main window.
    preview->move(PreviewWindowLeft(area.x() + area.width(), main.x(), main.width()), main.y());
    preview->SetCaption(QStringLiteral("PDF ") + BtnPrev->text());
    // The pack is read from its file each time a preview is built, for its FrmPreviewPDF section
    // and the language's window font.
    const LanguagePack pack = LanguagePack::Load(QFile::encodeName(CurrentPackPath()).toStdString(),
                                                 m_languageName.toStdString());
    ApplyWindowSection(preview, pack.Section("FrmPreviewPDF"));
    preview->setFont(LanguageWindowFont(m_languageName));
    // The layout is set here only at creation; later changes reach it through
    // RefreshLayoutPreview.
    preview->UpdateLayout(ReadLayoutPreviewInput());
  }
  // An existing preview is only shown again and brought to the front.
  m_preview->show();
  m_preview->raise();
  m_preview->activateWindow();
}

void FrmPictavo::RefreshLayoutPreview() {
  if (m_preview) m_preview->UpdateLayout(ReadLayoutPreviewInput());
}

void FrmPictavo::CreateShadow() {
  // Ownership leaves the unique_ptr; the QPointer then tracks the shadow so a destroyed one reads
  // as null and is created again.
  if (!m_shadow) m_shadow = FormShadow::CreateFor(this).release();
}

// When the shadow is already gone, data() is null and the delete does nothing.
void FrmPictavo::FreeShadow() { delete m_shadow.data(); }

void FrmPictavo::ShadowVisibilityChanged(bool visible) {
  // Visibility changes are ignored while no shadow exists.
  if (m_shadow) m_shadow->SetShown(visible);
}

}  // namespace pictavo

// Image list commands of the main window: the grid in RzPanel1, the add,
// sort, rotate, delete, paste and drop handlers.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/frm_pictavo.h"
#include "app/language_apply.h"
#include "app/language_pack.h"
#include "imagelist/thumb_selection.h"
#include "imagelist/widgets/clipboard_files.h"
#include "imagelist/widgets/file_properties.h"
#include "imagelist/widgets/frm_preview.h"
#include "imagelist/widgets/open_image_preview.h"

namespace pictavo {

namespace {

// Converts each path to std::string, keeping the order, for the image list's interface.
std::vector<std::string> ToStdPaths(const QStringList& paths) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(paths.size()));
  for (const QString& path : paths) out.push_back(path.toStdString());
  return out;
}

// No is the default button, so pressing Enter without choosing declines.
bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

void FrmPictavo::CreateImageList() {
  // Repeated calls do nothing once the grid exists; the grid shows m_images and reads frames
  // through m_frameSource.
  if (ThumbGrid) return;
  m_frameSource = MakeLoaderFrameSource();
  ThumbGrid = new pictavo::ThumbGrid(RzPanel1);
  ThumbGrid->setObjectName(QStringLiteral("ThumbGrid"));
  ThumbGrid->SetImageList(&m_images);
  auto* layout = new QVBoxLayout(RzPanel1);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(ThumbGrid);

  ImageList1->Clear();
  // The icons are rendered from the resource SVGs at the list's size and taken by index 0, 1 and 2
  // for preview, properties and delete all.
  for (const char* name : {"preview", "properties", "delete_all"})
    ImageList1->Add(QIcon(QStringLiteral(":/imagelist/%1.svg").arg(QLatin1String(name)))
                        .pixmap(ImageList1->IconSize()));
  PM_Prev->setIcon(QIcon(ImageList1->At(0)));
  PM_Pro->setIcon(QIcon(ImageList1->At(1)));
  PM_DelAll->setIcon(QIcon(ImageList1->At(2)));
  // The tag picks the turn in PM_R90Click: 0 turns by -90 degrees and 1 by 90; both actions share
  // that handler.
  PM_R90->setProperty("tag", 0);
  PM_R270->setProperty("tag", 1);

  connect(BtnOpenFiles, &QToolButton::clicked, this, &FrmPictavo::BtnOpenFilesClick);
  connect(BtnOpenFolder, &QToolButton::clicked, this, &FrmPictavo::BtnOpenFolderClick);
  connect(BtnAscend, &QToolButton::clicked, this, &FrmPictavo::BtnAscendClick);
  connect(BtnDescend, &QToolButton::clicked, this, &FrmPictavo::BtnDescendClick);
  connect(PM_Prev, &QAction::triggered, this, &FrmPictavo::PM_PrevClick);
  connect(PM_R90, &QAction::triggered, this, &FrmPictavo::PM_R90Click);
  connect(PM_R270, &QAction::triggered, this, &FrmPictavo::PM_R90Click);
  connect(PM_SelAll, &QAction::triggered, this, &FrmPictavo::PM_SelAllClick);
  connect(PM_SelBack, &QAction::triggered, this, &FrmPictavo::PM_SelBackClick);
  connect(PM_SelNone, &QAction::triggered, this, &FrmPictavo::PM_SelNoneClick);
  connect(PM_Paste, &QAction::triggered, this, &FrmPictavo::PM_PasteClick);
  connect(PM_DelSel, &QAction::triggered, this, &FrmPictavo::PM_DelSelClick);
  connect(PM_DelAll, &QAction::triggered, this, &FrmPictavo::PM_DelAllClick);
  connect(PM_Pro, &QAction::triggered, this, &FrmPictavo::PM_ProClick);

  // Grid keys reuse the menu commands: Delete removes the selection, Insert opens files,
  // select-all and preview trigger their actions, and paste runs on key release.
  connect(ThumbGrid, &ThumbGrid::ContextMenuRequested, this, &FrmPictavo::ThumbGridContextMenu);
  connect(ThumbGrid, &ThumbGrid::DeleteKeyPressed, this, &FrmPictavo::PM_DelSelClick);
  connect(ThumbGrid, &ThumbGrid::InsertKeyPressed, BtnOpenFiles, &QToolButton::click);
  connect(ThumbGrid, &ThumbGrid::SelectAllKeyPressed, PM_SelAll, &QAction::trigger);
  connect(ThumbGrid, &ThumbGrid::PasteKeyReleased, this, &FrmPictavo::PM_PasteClick);
  connect(ThumbGrid, &ThumbGrid::PreviewRequested, PM_Prev, &QAction::trigger);
  connect(ThumbGrid, &ThumbGrid::EntriesMoved, this, &FrmPictavo::ListChanged);
  connect(ThumbGrid, &ThumbGrid::FilesDropped, this, &FrmPictavo::DropFiles);
  // Frame sizes are learnt as thumbnails arrive; entry 0's feeds the own size.
  connect(ThumbGrid, &ThumbGrid::FrameSizesChanged, this, [this](int lowest) {
    // Changes to later entries leave the first-image size as it is.
    if (lowest != 0) return;
    UpdateFirstImageSize();
    RefreshLayoutPreview();
  });
}

void FrmPictavo::ListChanged() {
  // A first entry whose frame width is still 0 has not been read yet, so the grid reads it now,
  // before the first-image size is taken from it.
  if (m_images.Count() > 0 && m_images.Item(0).FrameWidth == 0) ThumbGrid->ReadNow(0);
  UpdateFirstImageSize();
  RefreshLayoutPreview();
}

void FrmPictavo::ThumbGridContextMenu(const QPoint& globalPos) {
  // Paste is offered only when the clipboard holds file paths; the other item states come from
  // MenuStatesFor, by the total and selected counts.
  const bool clipboardFiles = !ClipboardFileList(QApplication::clipboard()->mimeData()).isEmpty();
  const ContextMenuStates states =
      MenuStatesFor(m_images.Count(), m_images.SelectedCount(), clipboardFiles);
  PM_Prev->setEnabled(states.Preview);
  PM_R90->setEnabled(states.Rotate);
  PM_R270->setEnabled(states.Rotate);
  PM_SelAll->setEnabled(states.SelectAll);
  PM_SelBack->setEnabled(states.SelectInvert);
  PM_SelNone->setEnabled(states.SelectNone);
  PM_Paste->setEnabled(states.Paste);
  PM_DelSel->setEnabled(states.DeleteSelected);
  PM_DelAll->setEnabled(states.DeleteAll);
  PM_Pro->setEnabled(states.Properties);
  PopupMenu1->popup(globalPos);
}

void FrmPictavo::AddFiles(const QStringList& paths) {
  // A drop or paste arriving while a batch runs would interleave with it.
  if (m_adding) return;
  // The busy state is set here and cleared only by BusyEnd, whose destructor runs on every way out
  // of this method, including an exception.
  m_adding = true;
  RzProgressBar1->setRange(0, static_cast<int>(paths.size()));
  RzProgressBar1->setValue(0);
  LabelWait->setText(Msg(QStringLiteral("MS_Opening")));
  for (QToolButton* button : {BtnOpenFiles, BtnOpenFolder, BtnConvert}) button->setEnabled(false);
  PanelState->show();
  PanelState->raise();
  // Lets the status panel paint before the batch starts.
  QCoreApplication::processEvents();
  ThumbGrid->SuspendRepaint();
  // BusyEnd re-enables the buttons, hides the panel, clears the selection, resumes repainting and
  // drops m_adding, so the window is not left locked.
  struct BusyEnd {
    FrmPictavo* w;
    ~BusyEnd() {
      for (QToolButton* button : {w->BtnOpenFiles, w->BtnOpenFolder, w->BtnConvert})
        button->setEnabled(true);
      w->PanelState->hide();
      w->m_images.ClearSelection();
      w->ThumbGrid->ResumeRepaint();
      w->m_adding = false;
    }
  } busyEnd{this};
  // The callback advances the bar and processes events so that the bar repaints; those events can
  // deliver drops and pastes, which the m_adding test turns away.
  m_images.AddFiles(ToStdPaths(paths), *m_frameSource, [this](int done, int) {
    RzProgressBar1->setValue(done);
    QCoreApplication::processEvents();
  });
  UpdateCountLabel();
}

void FrmPictavo::AddChosenFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  // The first file's folder, with a trailing slash, becomes the current path; /a/b/c.jpg gives
  // /a/b/.
  QString folder = QFileInfo(files.first()).absolutePath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  SetCurPath(folder);
  AddFiles(files);
  ListChanged();
}

void FrmPictavo::BtnOpenFilesClick() {
  QCoreApplication::processEvents();
  PrepareOpenImageDialog(OpenImageDialog1, Msg(QStringLiteral("MS_SelImage")), CurPath());
  // A cancelled dialog adds nothing.
  if (OpenImageDialog1->exec() != QDialog::Accepted) return;
  AddChosenFiles(OpenImageDialog1->selectedFiles());
}

void FrmPictavo::BtnOpenFolderClick() {
  // A current path that is not an existing folder lets the dialog choose its own start; a
  // cancelled dialog returns empty text.
  const QString start = QFileInfo(CurPath()).isDir() ? CurPath() : QString();
  const QString folder = QFileDialog::getExistingDirectory(this, QString(), start);
  if (folder.isEmpty()) return;
  AddFolder(folder);
}

void FrmPictavo::AddFolder(const QString& folder) {
  // The folder becomes the current path before scanning, even when it holds no images.
  SetCurPath(folder);
  QCoreApplication::processEvents();
  QStringList paths;
  for (const auto& path : ScanFolder(folder.toStdString(), *m_frameSource))
    paths << QString::fromStdString(path);
  AddFiles(paths);
  ListChanged();
}

void FrmPictavo::DropFiles(const QStringList& paths) {
  QStringList readable;
  // Only paths the frame source can read are added; a drop with none leaves the list untouched.
  for (const QString& path : paths)
    if (m_frameSource->IsReadableFile(path.toStdString())) readable << path;
  if (readable.isEmpty()) return;
  AddFiles(readable);
  ListChanged();
}

void FrmPictavo::AddCommandLinePaths(const QStringList& paths) {
  // Named folders add their images, as a file manager's "open with" means.
  QStringList files;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    // Folders add their scanned files; files are kept as absolute paths only if readable, and
    // other paths are dropped without a message.
    if (info.isDir()) {
      for (const auto& found : ScanFolder(info.absoluteFilePath().toStdString(), *m_frameSource))
        files << QString::fromStdString(found);
    } else if (m_frameSource->IsReadableFile(path.toStdString())) {
      files << info.absoluteFilePath();
    }
  }
  if (files.isEmpty()) return;
  AddFiles(files);
  ListChanged();
}

void FrmPictavo::PM_PasteClick() {
  const QStringList paths = ClipboardFileList(QApplication::clipboard()->mimeData());
  if (paths.isEmpty()) return;
  AddFiles(paths);
  ListChanged();
}

void FrmPictavo::PM_DelSelClick() {
  // With no selection no question is asked; after removal the selection is cleared, and
  // ListChanged refreshes the first-image size, since entry 0 may have gone.
  if (m_images.SelectedCount() == 0) return;
  if (!AskYesNo(this, Msg(QStringLiteral("MS_Info")), Msg(QStringLiteral("MS_Tip7")))) return;
  m_images.RemoveSelected();
  m_images.ClearSelection();
  ThumbGrid->Repaint();
  UpdateCountLabel();
  ListChanged();
}

void FrmPictavo::PM_DelAllClick() {
  // An empty list skips the question; after clearing, ListChanged finds no first entry and the
  // page preview is rebuilt.
  if (m_images.Count() == 0) return;
  if (!AskYesNo(this, Msg(QStringLiteral("MS_Info")), Msg(QStringLiteral("MS_Tip6")))) return;
  m_images.Clear();
  ThumbGrid->Repaint();
  UpdateCountLabel();
  ListChanged();
}

void FrmPictavo::PM_SelAllClick() {
  m_images.SelectAll();
  ThumbGrid->viewport()->update();
}

void FrmPictavo::PM_SelBackClick() {
  m_images.InvertSelection();
  ThumbGrid->viewport()->update();
}

void FrmPictavo::PM_SelNoneClick() {
  m_images.ClearSelection();
  ThumbGrid->viewport()->update();
}

void FrmPictavo::PM_R90Click() {
  // sender() is the triggering action; when the method is called any other way it is null and the
  // turn is 90 degrees.
  const auto* item = qobject_cast<QAction*>(sender());
  const int change = item && item->property("tag").toInt() == 0 ? -90 : 90;
  // The first entry's angle feeds the first-image size, so ListChanged refreshes it after the
  // turn.
  m_images.Rotate(change);
  ThumbGrid->Repaint();
  ListChanged();
}

void FrmPictavo::BtnAscendClick() {
  // true sorts ascending and false descending; the new order may bring another entry to the front,
  // which ListChanged handles.
  m_images.Sort(true);
  ThumbGrid->Repaint();
  ListChanged();
}

void FrmPictavo::BtnDescendClick() {
  m_images.Sort(false);
  ThumbGrid->Repaint();
  ListChanged();
}

void FrmPictavo::PM_ProClick() {
  QCoreApplication::processEvents();
  const int current = m_images.Current();
  // The current index is checked against the count, so an empty list or no current entry shows
  // nothing.
  if (current < 0 || current >= m_images.Count()) return;
  const ImageListItem& item = m_images.Item(current);
  ShowFileProperties(QString::fromStdString(item.FilePath), ParseFrameIndex(item.SourceName), this);
}

void FrmPictavo::PM_PrevClick() {
  const int current = m_images.Current();
  if (current < 0 || current >= m_images.Count()) return;
  const ImageListItem& item = m_images.Item(current);
  // The pack is loaded again for each preview, so its section follows the language applied now.
  const LanguagePack pack =
      LanguagePack::Load(CurrentPackPath().toStdString(), CurrentLanguageName().toStdString());
  ShowImagePreview(PM_Prev->text(), QString::fromStdString(item.FilePath),
                   ParseFrameIndex(item.SourceName), pack.Section("FrmPreview"),
                   LanguageWindowFont(CurrentLanguageName()));
}

}  // namespace pictavo

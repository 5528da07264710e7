// Language menu and applying a language pack to the main window.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/frm_pictavo.h"
#include "app/language_apply.h"

namespace pictavo {

QString FrmPictavo::Msg(const QString& key) const {
  return QString::fromStdString(m_messages.Text(key.toStdString()));
}

QString FrmPictavo::CurrentPackPath() const {
  // The pack file is the language name plus ".isl" in the languages folder, so "German" gives
  // <folder>/German.isl.
  return QDir(m_languagesFolder).filePath(m_languageName + QStringLiteral(".isl"));
}

void FrmPictavo::BuildLanguageMenu(const QString& folder) {
  ImageListLanguage->Clear();
  // The exclusive group keeps one language checked; each action's object name is "PM_" plus the
  // language name, which LanguageSelect and FindLanguageItem strip again, and its data holds the
  // flag index.
  auto* group = new QActionGroup(PopupMenuLanguage);
  group->setExclusive(true);
  m_languages = ListLanguages(folder.toStdString());
  for (const LanguageEntry& language : m_languages) {
    QPixmap flag = LoadFlag(QString::fromStdString(language.FlagPath));
    // A missing or unreadable flag still gets an image, so the icon list keeps one entry per
    // language.
    if (flag.isNull()) flag = BlankFlag();
    ImageListLanguage->Add(flag);
    const QString name = QString::fromStdString(language.Name);
    QAction* item = PopupMenuLanguage->addAction(QIcon(flag), name);
    item->setObjectName(QStringLiteral("PM_") + name);
    item->setData(language.FlagIndex);
    item->setCheckable(true);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { LanguageSelect(item); });
  }
}

QAction* FrmPictavo::FindLanguageItem(const QString& name) const {
  QAction* found = nullptr;
  for (QAction* item : PopupMenuLanguage->actions()) {
    // mid(3) drops the "PM_" prefix; the loop does not stop at a match, so with duplicate names
    // the last one is returned.
    if (item->objectName().mid(3) == name) found = item;
  }
  return found;
}

void FrmPictavo::LanguageSelect(QAction* item) {
  const QString name = item->objectName().mid(3);
  // Reselecting the current language skips the pack reload.
  if (name == m_languageName) return;
  ApplyLanguage(name, item->data().toInt());
  UpdateCountLabel();
}

void FrmPictavo::LabelLanguageClick() {
  // The menu opens at the flag image's lower-left corner, in screen coordinates.
  PopupMenuLanguage->popup(ImageLanguage->mapToGlobal(QPoint(0, ImageLanguage->height())));
}

void FrmPictavo::ApplyLanguage(const QString& name, int flagIndex) {
  m_languageName = name;
  const std::string language = name.toStdString();
  // A pack that replaces a list's entries must not fire the page-setup
  // handlers, and the selections come back afterwards. The compression list
  // is kept too: losing it would silently write uncompressed files.
  const QSignalBlocker b1(ComboBoxSize), b2(ComboBoxPos), b3(ComboBoxMerge), b4(ComboBoxCop);
  // The indexes are read before the pack is loaded, so the restore below puts back the user's
  // choices whatever the pack did to the lists.
  const int pos = ComboBoxPos->currentIndex();
  const int size = ComboBoxSize->currentIndex();
  const int merge = ComboBoxMerge->currentIndex();
  const int cop = ComboBoxCop->currentIndex();

  const LanguagePack pack = LanguagePack::Load(CurrentPackPath().toStdString(), language);
  m_messages = pack.Messages();
  ApplyWindowSection(this, pack.Section("FrmPictavo"));

  // At gives a null pixmap for an index outside the flag list.
  ImageLanguage->setPixmap(ImageListLanguage->At(flagIndex));
  if (QAction* item = FindLanguageItem(name)) item->setChecked(true);

  const int sizes = ComboBoxSize->count();
  // Counting from the end renames the first-image and custom entries that the page-size tests find
  // by position; with 12 entries these are indexes 10 and 11.
  if (sizes >= 1) ComboBoxSize->setItemText(sizes - 1, Msg(QStringLiteral("MS_Custom")));
  if (sizes >= 2) ComboBoxSize->setItemText(sizes - 2, Msg(QStringLiteral("MS_FirstPic")));

  ComboBoxPos->setCurrentIndex(pos);
  ComboBoxSize->setCurrentIndex(size);
  // An emptied merge list gets one entry so that index 0 exists; indexes the new lists lack fall
  // back to 0 for merge and to no selection for compression.
  if (ComboBoxMerge->count() == 0) ComboBoxMerge->addItem(QStringLiteral("None"));
  ComboBoxMerge->setCurrentIndex(merge < ComboBoxMerge->count() ? merge : 0);
  ComboBoxCop->setCurrentIndex(cop < ComboBoxCop->count() ? cop : -1);

  const bool chinese = language == kChineseLanguage;
  QApplication::setApplicationDisplayName(QStringLiteral("Pictavo"));
  // Message-box buttons and file dialogs speak the language too.
  InstallQtTranslation(name);
  const QFont font = LanguageWindowFont(name);
  setFont(font);
  for (QLabel* heading : {LabelImage, LabelPDF}) {
    QFont f = font;
    // Headings use the language font, bold for every language but the Chinese one, which also
    // picks the Chinese skin image.
    f.setBold(!chinese);
    heading->setFont(f);
  }
  DrawSkin((chinese ? ImageFaceCN : ImageFaceEN)->pixmap().toImage());

  for (QWidget* w : std::initializer_list<QWidget*>{BtnOpenFiles, BtnOpenFolder, BtnConvert,
                                                    BtnHelp, LabelVer}) {
    // Buttons and the version label keep their own style and take only the family and the point
    // size.
    QFont f = w->font();
    f.setFamily(font.family());
    f.setPointSize(font.pointSize());
    w->setFont(f);
  }
  LabelVer->setText(QString::fromStdString(VersionText(m_messages)));
  OpenImageDialog1->setWindowTitle(Msg(QStringLiteral("MS_SelImage")));
  OpenImageDialog1->setFont(font);
  SaveDialog1->setWindowTitle(Msg(QStringLiteral("MS_SaveAs")));

  // The heading label sizes itself to its text; the sort buttons follow it.
  LabelImage->resize(LabelImage->sizeHint().width(), LabelImage->height());
  // The ascending button sits 13 pixels right of the heading, and the descending one 26 pixels
  // right of the ascending one.
  BtnAscend->move(LabelImage->x() + LabelImage->width() + 13, BtnAscend->y());
  BtnDescend->move(BtnAscend->x() + 26, BtnDescend->y());
}

}  // namespace pictavo

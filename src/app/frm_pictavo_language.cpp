// Language menu and applying a language pack to the main window.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "app/builtin_messages.h"
#include "app/click_label.h"
#include "app/frm_pictavo.h"
#include "app/icon_list.h"

namespace pictavo {

QString FrmPictavo::Msg(const QString& key) const {
  const auto it = m_messages.constFind(key);
  if (it != m_messages.constEnd()) return it.value();
  return BuiltinMessageText(key);
}

QString FrmPictavo::CurrentPackPath() const {
  return QDir(m_languagesFolder).filePath(m_languageName + QStringLiteral(".isl"));
}

void FrmPictavo::BuildLanguageMenu(const QString& /*folder*/) {}

QAction* FrmPictavo::FindLanguageItem(const QString& name) const {
  QAction* found = nullptr;
  for (QAction* item : PopupMenuLanguage->actions()) {
    if (item->objectName().mid(3) == name) found = item;
  }
  return found;
}

void FrmPictavo::LanguageSelect(QAction* item) {
  const QString name = item->objectName().mid(3);
  if (name == m_languageName) return;
  ApplyLanguage(name, item->data().toInt());
  UpdateCountLabel();
}

void FrmPictavo::LabelLanguageClick() {
  PopupMenuLanguage->popup(ImageLanguage->mapToGlobal(QPoint(0, ImageLanguage->height())));
}

void FrmPictavo::ApplyLanguage(const QString& name, int flagIndex) {
  m_languageName = name;
  const QImage face =
      (name == QLatin1String("Chinese") ? ImageFaceCN : ImageFaceEN)->pixmap().toImage();
  DrawSkin(face);
  ImageLanguage->setPixmap(ImageListLanguage->At(flagIndex));
  LabelVer->setText(
      Msg(QStringLiteral("MS_Ver")).replace(QStringLiteral("%1"), QStringLiteral(PICTAVO_VERSION)));
}

}  // namespace pictavo

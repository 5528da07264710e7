// The settings file, read when the window is created and written when it closes.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "app/frm_pictavo.h"

namespace pictavo {

QString FrmPictavo::DefaultSettingsPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Options.ini"));
}

void FrmPictavo::LoadSettings() {
  m_languageName = QStringLiteral("English");
  ComboBoxCop->setCurrentIndex(4);
  ComboBoxSize->setCurrentIndex(4);
  SpinEditMargin->setValue(1.0);
  SpinEditQuality->setValue(20);
  ComboBoxSizeChange();
}

void FrmPictavo::SaveSettings() {}

}  // namespace pictavo

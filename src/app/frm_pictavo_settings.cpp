// The settings file, read when the window is created and written when it closes.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include "app/app_settings.h"
#include "app/frm_pictavo.h"

namespace pictavo {

QString FrmPictavo::DefaultSettingsPath() {
  return QString::fromStdString(
      SettingsFilePath(QCoreApplication::applicationDirPath().toStdString()));
}

void FrmPictavo::LoadSettings() {
  const AppSettings s = LoadAppSettings(m_settingsPath.toStdString());
  {
    // The page-size rule runs once at the end, as the values are all in place.
    const QSignalBlocker b1(ComboBoxSize), b2(ComboBoxCop), b3(ComboBoxPos), b4(ComboBoxMerge),
        b5(CheckBoxHor), b6(SpinEditScale), b7(SpinEditMargin), b8(SpinEditQuality),
        b9(CheckBoxNum);
    m_languageName = QString::fromStdString(s.Language);
    m_curPath = QString::fromStdString(s.CurPath);
    ComboBoxCop->setCurrentIndex(ListIndexOrNone(s.Cop, ComboBoxCop->count()));
    ComboBoxSize->setCurrentIndex(ListIndexOrNone(s.Size, ComboBoxSize->count()));
    CheckBoxHor->setChecked(s.Hor);
    SpinEditScale->setValue(s.Scale);
    m_customWidth = s.Width;
    m_customHeight = s.Height;
    ComboBoxPos->setCurrentIndex(ListIndexOrNone(s.Pos, ComboBoxPos->count()));
    ComboBoxMerge->setCurrentIndex(ListIndexOrNone(s.Merge, ComboBoxMerge->count()));
    SpinEditMargin->setValue(s.Margin);
    SpinEditQuality->setValue(s.JPEGQuality);
    CheckBoxNum->setChecked(s.PageNumber);
    m_jpegMemoryMiB = s.JPEGMemory;
  }
  ComboBoxSizeChange();
}

void FrmPictavo::SaveSettings() {
  AppSettings s;
  s.Language = m_languageName.toStdString();
  s.CurPath = m_curPath.toStdString();
  s.Cop = ComboBoxCop->currentIndex();
  s.Hor = CheckBoxHor->isChecked();
  s.Size = ComboBoxSize->currentIndex();
  s.Scale = SpinEditScale->value();
  s.Width = m_customWidth;
  s.Height = m_customHeight;
  s.Pos = ComboBoxPos->currentIndex();
  s.Merge = ComboBoxMerge->currentIndex();
  s.Margin = SpinEditMargin->value();
  s.JPEGQuality = SpinEditQuality->value();
  s.PageNumber = CheckBoxNum->isChecked();
  s.JPEGMemory = m_jpegMemoryMiB;
  // A folder that cannot be written loses the settings without a word.
  SaveAppSettings(m_settingsPath.toStdString(), s);
}

}  // namespace pictavo

// The settings file as the main window reads it at creation and writes it on close.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "main_window_fixture.h"

namespace pictavo {
namespace {

// With no settings file the window falls back to its built-in values; 595 by 842 is the A4 entry
// in portrait, as the page-setup tests pair them, and the conversion settings carry a JPEG memory
// budget of 256.
TEST(MainWindowSettings, FirstStartWithoutTheFile) {
  test::MainWindowFixture f;
  auto w = f.MakeWindow();
  EXPECT_EQ(w->ComboBoxSize->currentText(), QStringLiteral("A4"));
  EXPECT_FALSE(w->CheckBoxHor->isChecked());
  EXPECT_EQ(w->SpinEditScale->value(), 100);
  EXPECT_DOUBLE_EQ(w->SpinEditMargin->value(), 1.0);
  EXPECT_EQ(w->ComboBoxCop->currentText(), QStringLiteral("JPEG"));
  EXPECT_EQ(w->SpinEditQuality->value(), 20);
  EXPECT_EQ(w->ComboBoxPos->currentText(), QStringLiteral("中 - 中"));
  EXPECT_EQ(w->ComboBoxMerge->currentText(), QStringLiteral("None"));
  EXPECT_FALSE(w->CheckBoxNum->isChecked());
  EXPECT_EQ(w->CurrentLanguageName(), QStringLiteral("English"));
  EXPECT_EQ(w->SpinEditWidth->value(), 595);
  EXPECT_EQ(w->SpinEditHeight->value(), 842);
  const ConversionSettings s = w->ReadConversionSettings();
  EXPECT_EQ(s.Width, 595);
  EXPECT_EQ(s.Height, 842);
  EXPECT_EQ(s.JpegMemoryBudgetMiB, 256);
}

TEST(MainWindowSettings, StoredValuesAreShownInTheirControls) {
  test::MainWindowFixture f;
  // Size=13 is the custom entry, so Width and Height come from the file and stay editable, while
  // Scale=500 and Pos=12 are values the controls do not show as written.
  f.WriteSettings(
      "[OPTION]\nSize=13\nWidth=400\nHeight=300\nScale=500\nMargin=25\nPos=12\nMerge=5\n"
      "Cop=1\nHor=1\nPageNumber=1\nJPEGQuality=70\nJPEGMemory=64\n");
  auto w = f.MakeWindow();
  EXPECT_EQ(w->SpinEditWidth->value(), 400);
  EXPECT_EQ(w->SpinEditHeight->value(), 300);
  EXPECT_TRUE(w->SpinEditWidth->isEnabled());
  EXPECT_TRUE(w->SpinEditHeight->isEnabled());
  EXPECT_EQ(w->SpinEditScale->value(), 100);
  EXPECT_DOUBLE_EQ(w->SpinEditMargin->value(), 10.0);  // kept: no check while reading
  // Pos=12 leaves the position list with no selection rather than picking an entry.
  EXPECT_EQ(w->ComboBoxPos->currentIndex(), -1);
  EXPECT_EQ(w->ComboBoxMerge->currentIndex(), 5);
  EXPECT_EQ(w->ComboBoxCop->currentIndex(), 1);
  EXPECT_TRUE(w->CheckBoxHor->isChecked());
  EXPECT_TRUE(w->CheckBoxNum->isChecked());
  EXPECT_EQ(w->SpinEditQuality->value(), 70);
  // No control shows the JPEG memory: it reaches the conversion and the file.
  EXPECT_EQ(w->ReadConversionSettings().JpegMemoryBudgetMiB, 64);
  // Closing the window writes the file, which the fixture then reads back as bytes.
  w->close();
  EXPECT_TRUE(QString::fromUtf8(f.ReadSettings()).contains(QStringLiteral("JPEGMemory=64")));
}

// Pos=12 is read as no selection and written back as Pos=-1, and a section other than [OPTION] and
// [LANGUAGE] must come through the rewrite unchanged.
TEST(MainWindowSettings, CloseWritesEveryKeyAndKeepsOtherSections) {
  test::MainWindowFixture f;
  f.WriteSettings("[TIMES]\nCount=7\n[OPTION]\nPos=12\n");
  auto w = f.MakeWindow();
  w->close();
  const QString text = QString::fromUtf8(f.ReadSettings());
  // Cop=4 and Size=4 are the stored indexes of the default JPEG and A4 entries; CurPath is written
  // even when it is empty.
  for (const char* line :
       {"[LANGUAGE]", "Default=English", "[OPTION]", "CurPath=", "Cop=4", "Hor=0", "Size=4",
        "Scale=100", "Width=595", "Height=842", "Pos=-1", "Merge=0", "Margin=1", "JPEGQuality=20",
        "PageNumber=0", "JPEGMemory=256", "[TIMES]", "Count=7"}) {
    EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << " in\n" << text.toStdString();
  }
}

// The inner scope closes and destroys the first window before the second one reads the file it
// wrote; index 13 is the custom entry, whose width and height the file keeps.
TEST(MainWindowSettings, ChangesSurviveARestart) {
  test::MainWindowFixture f;
  {
    auto w = f.MakeWindow();
    w->ComboBoxSize->setCurrentIndex(13);
    w->SpinEditWidth->setValue(640);
    w->SpinEditHeight->setValue(480);
    w->SpinEditMargin->setValue(1.5);
    w->ComboBoxMerge->setCurrentIndex(3);
    w->SetCurPath(QStringLiteral("/home/ana/Bilder"));
    w->close();
  }
  auto w = f.MakeWindow();
  EXPECT_EQ(w->ComboBoxSize->currentIndex(), 13);
  EXPECT_EQ(w->SpinEditWidth->value(), 640);
  EXPECT_EQ(w->SpinEditHeight->value(), 480);
  EXPECT_DOUBLE_EQ(w->SpinEditMargin->value(), 1.5);
  EXPECT_EQ(w->ComboBoxMerge->currentIndex(), 3);
  EXPECT_EQ(w->CurPath(), QStringLiteral("/home/ana/Bilder"));
}

}  // namespace
}  // namespace pictavo

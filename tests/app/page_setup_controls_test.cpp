// The page-setup controls of the main window: the page-size rule, the size
// fields with their suppression mark, the own-size display.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "main_window_fixture.h"

namespace pictavo {
namespace {

// These are indexes into ComboBoxSize. The paper entries come first, then the entry that takes the
// first image's size at 12 and the custom size at 13.
constexpr int kA4 = 4, kA6 = 6, kLedger = 10, kOwnSize = 12, kCustom = 13;

// Each test gets a fresh fixture and window, built in member order, so f must be declared before
// w.
struct PageSetup : ::testing::Test {
  test::MainWindowFixture f;
  std::unique_ptr<FrmPictavo> w = f.MakeWindow();

  QSize Fields() const { return {w->SpinEditWidth->value(), w->SpinEditHeight->value()}; }
  void SetLandscape(bool on) {
    // click() flips the box and runs its handlers as a user's click would, so it is called only
    // when the state differs.
    if (w->CheckBoxHor->isChecked() != on) w->CheckBoxHor->click();
  }
};

TEST_F(PageSetup, PaperEntriesShowTheirSizeTurnedWhenLandscape) {
  struct Case {
    int entry;
    bool landscape;
    QSize shown;
  } cases[] = {
      {kA4, false, {595, 842}},     {kA4, true, {842, 595}}, {kLedger, false, {1224, 792}},
      {kLedger, true, {792, 1224}}, {kA6, true, {421, 297}},
  };
  for (const Case& c : cases) {
    w->ComboBoxSize->setCurrentIndex(c.entry);
    SetLandscape(c.landscape);
    EXPECT_EQ(Fields(), c.shown) << "entry " << c.entry << " landscape " << c.landscape;
    // A paper entry's size comes from the table, so its fields are disabled, while the landscape
    // box stays usable to turn the page.
    EXPECT_FALSE(w->SpinEditWidth->isEnabled());
    EXPECT_TRUE(w->CheckBoxHor->isEnabled());
  }
}

TEST_F(PageSetup, CustomSizeTooSmallForTheMarginResetsTheMargin) {
  w->ComboBoxSize->setCurrentIndex(kCustom);
  ASSERT_TRUE(w->SpinEditWidth->isEnabled());
  w->SpinEditWidth->setValue(100);
  w->SpinEditHeight->setValue(100);
  w->SpinEditMargin->setValue(1.0);  // twice the margin is 57: it fits
  EXPECT_DOUBLE_EQ(w->SpinEditMargin->value(), 1.0);
  w->SpinEditMargin->setValue(2.0);  // 113 > 100
  EXPECT_DOUBLE_EQ(w->SpinEditMargin->value(), 0.0);
  // The rejected margin leaves the custom page size as it was.
  const ConversionSettings s = w->ReadConversionSettings();
  EXPECT_EQ(s.Width, 100);
  EXPECT_EQ(s.Height, 100);
}

TEST_F(PageSetup, TypingAWidthCountsOnlyTheFinishedNumber) {
  w->ComboBoxSize->setCurrentIndex(kCustom);
  w->SpinEditWidth->setValue(400);
  w->SpinEditHeight->setValue(400);
  w->SpinEditMargin->setValue(2.0);
  // The window is shown and the field focused so that the typed keys reach the spin box's editor;
  // selectAll makes the first key replace the 400.
  w->show();
  w->SpinEditWidth->setFocus();
  w->SpinEditWidth->selectAll();
  QTest::keyClicks(w->SpinEditWidth, QStringLiteral("1000"));
  EXPECT_DOUBLE_EQ(w->SpinEditMargin->value(), 2.0);  // 1, 10 and 100 never counted
  // Return finishes the number, and with a width of 1000 against 113 points of margin the margin
  // stays as it was.
  QTest::keyClick(w->SpinEditWidth, Qt::Key_Return);
  EXPECT_EQ(w->ReadConversionSettings().Width, 1000);
  EXPECT_DOUBLE_EQ(w->SpinEditMargin->value(), 2.0);
}

TEST_F(PageSetup, WritingTheSizeFieldsDoesNotRunTheirOwnHandler) {
  // A6 is narrower than twice 9 cm; the margin survives because the program,
  // not the user, wrote the fields.
  w->ComboBoxSize->setCurrentIndex(kA4);
  // A margin of 9 cm on each side comes to about 510 points for both sides, which fits A4's width
  // of 595 but not A6's width of 297.
  w->SpinEditMargin->setValue(9.0);
  w->ComboBoxSize->setCurrentIndex(kA6);
  EXPECT_EQ(Fields(), QSize(297, 421));
  EXPECT_DOUBLE_EQ(w->SpinEditMargin->value(), 9.0);

  // Nor does a paper entry's size become the stored custom size.
  w->SpinEditMargin->setValue(0);
  // The test chooses custom and types 400 by 300, switches to A4, whose table size lands in the
  // fields, and switches back; custom must show 400 by 300 again, not 595 by 842.
  w->ComboBoxSize->setCurrentIndex(kCustom);
  w->SpinEditWidth->setValue(400);
  w->SpinEditHeight->setValue(300);
  w->ComboBoxSize->setCurrentIndex(kA4);
  w->ComboBoxSize->setCurrentIndex(kCustom);
  EXPECT_EQ(Fields(), QSize(400, 300));
}

TEST_F(PageSetup, OwnSizeEntryShowsScaleAndHidesPlacement) {
  QWidget* placement[] = {w->LabelLandscape, w->CheckBoxHor, w->LabelPos,
                          w->ComboBoxPos,    w->LabelMerge,  w->ComboBoxMerge};
  w->ComboBoxSize->setCurrentIndex(kOwnSize);
  // The list is 116 wide while the own-size entry is chosen and 223 otherwise; with custom chosen,
  // landscape is hidden but position and merge return.
  EXPECT_EQ(w->ComboBoxSize->width(), 116);
  EXPECT_TRUE(w->SpinEditScale->isVisibleTo(w.get()));
  EXPECT_TRUE(w->LabelScale->isVisibleTo(w.get()));
  for (QWidget* c : placement)
    EXPECT_FALSE(c->isVisibleTo(w.get())) << c->objectName().toStdString();
  EXPECT_FALSE(w->SpinEditWidth->isEnabled());
  EXPECT_FALSE(w->CheckBoxHor->isEnabled());
  EXPECT_EQ(Fields(), QSize(1, 1));  // empty list

  w->ComboBoxSize->setCurrentIndex(kCustom);
  EXPECT_EQ(w->ComboBoxSize->width(), 223);
  EXPECT_FALSE(w->SpinEditScale->isVisibleTo(w.get()));
  EXPECT_FALSE(w->CheckBoxHor->isVisibleTo(w.get()));
  EXPECT_FALSE(w->LabelLandscape->isVisibleTo(w.get()));
  EXPECT_TRUE(w->ComboBoxPos->isVisibleTo(w.get()));
  EXPECT_TRUE(w->ComboBoxMerge->isVisibleTo(w.get()));
  EXPECT_TRUE(w->SpinEditWidth->isEnabled());

  w->ComboBoxSize->setCurrentIndex(kA4);
  EXPECT_EQ(w->ComboBoxSize->width(), 223);
  for (QWidget* c : placement)
    EXPECT_TRUE(c->isVisibleTo(w.get())) << c->objectName().toStdString();
}

TEST_F(PageSetup, OwnSizeShowsTheFirstImageAtScalePlusMargins) {
  ImageListItem item = MakeImageListItem("/pictures/wide.png", 0, 1);
  item.FrameWidth = 1000;
  item.FrameHeight = 500;
  w->Images().Append(item);
  w->SpinEditMargin->setValue(1.0);
  w->ComboBoxSize->setCurrentIndex(kOwnSize);
  w->SpinEditScale->setValue(50);
  // 1000 by 500 at 50 percent is 500 by 250, and the two 1 cm margins add 57 to each side, giving
  // 557 by 307.
  EXPECT_EQ(Fields(), QSize(557, 307));

  w->Images().Item(0).FrameAngle = 90;
  // Turning the frame by 90 degrees swaps the fields; the angle is written straight into the item,
  // so the size is refreshed by an explicit call.
  w->UpdateFirstImageSize();
  EXPECT_EQ(Fields(), QSize(307, 557));
}

TEST_F(PageSetup, SettingsReadFromTheControls) {
  // ReadConversionSettings collects the controls into one struct; for A4 in landscape it gives
  // PageWidth 842 and PageHeight 595, and the title is compared as a std::string.
  w->ComboBoxSize->setCurrentIndex(kA4);
  SetLandscape(true);
  w->SpinEditMargin->setValue(1.5);
  w->ComboBoxCop->setCurrentIndex(2);
  w->SpinEditQuality->setValue(30);
  // Index -1 clears the selection, the same state that a stored Pos=12 produces in the settings
  // tests.
  w->ComboBoxPos->setCurrentIndex(-1);
  w->ComboBoxMerge->setCurrentIndex(5);
  w->CheckBoxNum->click();
  w->EditTitle->setText(QStringLiteral("Reise nach Zürich"));
  const ConversionSettings s = w->ReadConversionSettings();
  EXPECT_EQ(s.Size, kA4);
  EXPECT_TRUE(s.Hor);
  EXPECT_EQ(s.PageWidth, 842);
  EXPECT_EQ(s.PageHeight, 595);
  EXPECT_DOUBLE_EQ(s.Margin, 1.5);
  EXPECT_EQ(s.Cop, 2);
  EXPECT_EQ(s.JPEGQuality, 30);
  EXPECT_EQ(s.Pos, -1);  // anchors bottom-right
  EXPECT_EQ(s.Merge, 5);
  EXPECT_TRUE(s.PageNumber);
  EXPECT_EQ(s.Title, "Reise nach Zürich");
}

}  // namespace
}  // namespace pictavo

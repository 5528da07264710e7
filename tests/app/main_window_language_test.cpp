// Language packs applied to the main window: the menu, switching, the
// texts, lists and version line, and screenshots in English and Chinese.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>

#include "main_window_fixture.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Gives the version line a placeholder and sets the empty-list hint and both size-list entries.
// BtnConvert.Width=wide is an unreadable integer placed before the BtnHelp and LabelImage lines,
// to show that a bad line does not stop the ones after it.
const QByteArray kEnglish =
    "[Messages]\n"
    "MS_Ver=Version %1\n"
    "MS_Tip1=Add pictures with the buttons above.\n"
    "MS_Custom=Custom\n"
    "MS_FirstPic=Size of the first image\n"
    "[FrmPictavo]\n"
    "BtnConvert.Caption=Convert\n"
    "BtnConvert.Width=wide\n"
    "BtnHelp.Caption=Help\n"
    "LabelImage.Caption=Pictures in the list\n";

// The index lists English, then Chinese, whose carriage return and spaces get trimmed, then a
// blank line and Klingon, which has no pack, so two languages are offered.
struct Language : ::testing::Test {
  test::MainWindowFixture f;
  void SetUp() override {
    f.WritePacks("English\r\n  Chinese \n\nKlingon\n",
                 {{QStringLiteral("English"), kEnglish},
                  {QStringLiteral("Chinese"), "[FrmPictavo]\nBtnConvert.Caption=转换\n"}});
  }
  // Language menu items are found by the object name PM_ followed by the language name.
  QAction* Item(FrmPictavo& w, const char* name) {
    return w.findChild<QAction*>(QString::fromLatin1(name));
  }
};

// Each item's data holds its flag index, and English is checked as the first listed language. The
// flag list still holds two entries although no .bmp was written.
TEST_F(Language, MenuOffersListedLanguagesThatHaveAPack) {
  auto w = f.MakeWindow();
  const QList<QAction*> items = w->PopupMenuLanguage->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->objectName(), QStringLiteral("PM_English"));
  EXPECT_EQ(items[0]->data().toInt(), 0);
  EXPECT_EQ(items[1]->objectName(), QStringLiteral("PM_Chinese"));
  EXPECT_EQ(items[1]->data().toInt(), 1);
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_EQ(w->ImageListLanguage->Count(), 2);  // blank flags keep the places
}

// At start the English pack is applied. BtnHelp still changes after the unreadable Width line, the
// version is filled in, and LabelInfo joins the total and the pack's hint with a space. Entries 12
// and 13 of the size list take the own-size and custom message texts. The window also gets its
// font, display name, bold heading and shaped region.
TEST_F(Language, DefaultLanguageIsAppliedAtStart) {
  auto w = f.MakeWindow();
  EXPECT_EQ(w->BtnConvert->text(), QStringLiteral("Convert"));
  EXPECT_EQ(w->BtnHelp->text(), QStringLiteral("Help"));  // after the unreadable line
  EXPECT_EQ(w->LabelVer->text(), QStringLiteral("Version 2.8.0.0"));
  EXPECT_EQ(w->LabelInfo->text(),
            w->Msg(QStringLiteral("MS_Total")).replace(QStringLiteral("%1"), QStringLiteral("0")) +
                QStringLiteral(" Add pictures with the buttons above."));
  EXPECT_EQ(w->ComboBoxSize->itemText(13), QStringLiteral("Custom"));
  EXPECT_EQ(w->ComboBoxSize->itemText(12), QStringLiteral("Size of the first image"));
  EXPECT_EQ(w->font().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(w->font().pointSize(), 8);
  EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Pictavo"));
  EXPECT_TRUE(w->LabelImage->font().bold());
  EXPECT_FALSE(w->mask().isEmpty());
  // The sort buttons follow the heading's new width.
  EXPECT_EQ(w->BtnAscend->x(), w->LabelImage->x() + w->LabelImage->width() + 13);
  EXPECT_EQ(w->BtnDescend->x(), w->BtnAscend->x() + 26);
}

// Choosing the language already in use changes nothing: the skin pixmap keeps its cache key, and a
// text changed by hand survives.
TEST_F(Language, ChoosingTheCurrentLanguageDoesNothing) {
  auto w = f.MakeWindow();
  const qint64 skin = w->ImageBk->pixmap().cacheKey();
  w->BtnConvert->setText(QStringLiteral("changed by hand"));
  Item(*w, "PM_English")->trigger();
  EXPECT_EQ(w->ImageBk->pixmap().cacheKey(), skin);
  EXPECT_EQ(w->BtnConvert->text(), QStringLiteral("changed by hand"));
}

// Switching loads a new skin and applies the Chinese pack. A text the pack does not name keeps the
// previous language's value. Messages start again from the built-in ones, because this Chinese
// pack has no Messages section: the version line, the hint and the custom entry come back in
// built-in Chinese. The 9 point font also reaches child widgets, the heading loses its bold, and
// all four combo boxes keep their selections.
TEST_F(Language, SwitchingKeepsSelectionsAndResetsMessages) {
  auto w = f.MakeWindow();
  w->ComboBoxSize->setCurrentIndex(8);
  w->ComboBoxPos->setCurrentIndex(2);
  w->ComboBoxMerge->setCurrentIndex(6);
  w->ComboBoxCop->setCurrentIndex(5);
  const qint64 englishSkin = w->ImageBk->pixmap().cacheKey();
  Item(*w, "PM_Chinese")->trigger();
  EXPECT_EQ(w->CurrentLanguageName(), QStringLiteral("Chinese"));
  EXPECT_NE(w->ImageBk->pixmap().cacheKey(), englishSkin);
  EXPECT_EQ(w->BtnConvert->text(), QStringLiteral("转换"));
  EXPECT_EQ(w->BtnHelp->text(), QStringLiteral("Help"));  // a text the pack leaves alone
  EXPECT_EQ(w->LabelVer->text(), QStringLiteral("版本 2.8.0.0"));
  EXPECT_EQ(w->LabelInfo->text(),
            w->Msg(QStringLiteral("MS_Total")).replace(QStringLiteral("%1"), QStringLiteral("0")) +
                QLatin1Char(' ') + w->Msg(QStringLiteral("MS_Tip1")));
  EXPECT_EQ(w->ComboBoxSize->itemText(13), QStringLiteral("自定义"));
  EXPECT_FALSE(w->LabelImage->font().bold());
  EXPECT_EQ(w->font().family(), QStringLiteral("宋体"));
  EXPECT_EQ(w->font().pointSize(), 9);
  EXPECT_EQ(w->BtnConvert->font().pointSize(), 9);
  EXPECT_EQ(w->ComboBoxSize->currentIndex(), 8);
  EXPECT_EQ(w->ComboBoxPos->currentIndex(), 2);
  EXPECT_EQ(w->ComboBoxMerge->currentIndex(), 6);
  EXPECT_EQ(w->ComboBoxCop->currentIndex(), 5);
  EXPECT_TRUE(Item(*w, "PM_Chinese")->isChecked());
}

// The settings ask for Merge 3, Size 0 and Cop 4. The emptied merge list ends up with the single
// entry "None", and the stored index 3 falls back to 0. In the three-entry size list, the last two
// entries get the own-size and custom message texts in place of the pack's words. Cop has six
// entries, so index 4 is kept, and the window-level Caption sets the title.
TEST_F(Language, PackReplacingTheLists) {
  f.WriteLanguageFile(QStringLiteral("English.isl"),
                      kEnglish +
                          "ComboBoxMerge.Items=\n"
                          "ComboBoxSize.Items=Letter||own||mine\n"
                          "ComboBoxCop.Items=none||runs||fax 4||fax 3||photo||lzw\n"
                          "Caption=Pictavo at work\n");
  f.WriteSettings("[OPTION]\nMerge=3\nSize=0\nCop=4\n");
  auto w = f.MakeWindow();
  EXPECT_EQ(w->ComboBoxMerge->count(), 1);
  EXPECT_EQ(w->ComboBoxMerge->itemText(0), QStringLiteral("None"));
  EXPECT_EQ(w->ComboBoxMerge->currentIndex(), 0);
  ASSERT_EQ(w->ComboBoxSize->count(), 3);
  EXPECT_EQ(w->ComboBoxSize->itemText(0), QStringLiteral("Letter"));
  EXPECT_EQ(w->ComboBoxSize->itemText(1), QStringLiteral("Size of the first image"));
  EXPECT_EQ(w->ComboBoxSize->itemText(2), QStringLiteral("Custom"));
  EXPECT_EQ(w->ComboBoxCop->currentIndex(), 4);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Pictavo at work"));

  // The size rules find the own-size and custom entries from the end.
  w->ComboBoxSize->setCurrentIndex(2);
  EXPECT_TRUE(w->SpinEditWidth->isEnabled());
  EXPECT_EQ(w->ReadConversionSettings().Size, 13);
  w->ComboBoxSize->setCurrentIndex(1);
  EXPECT_TRUE(w->SpinEditScale->isVisibleTo(w.get()));
  EXPECT_EQ(w->ComboBoxSize->width(), 116);
  EXPECT_EQ(w->ReadConversionSettings().Size, 12);
}

TEST_F(Language, VersionLineWithoutPlaceholderIsShownUnchanged) {
  f.WriteLanguageFile(QStringLiteral("English.isl"), "[Messages]\nMS_Ver=Release two\n");
  auto w = f.MakeWindow();
  EXPECT_EQ(w->LabelVer->text(), QStringLiteral("Release two"));
}

// A stored language that has no menu item is still reported as current, but no pack is applied:
// built-in texts remain and the window gets no shaped region.
TEST_F(Language, StoredLanguageWithoutAMenuItemAppliesNothing) {
  f.WriteSettings("[LANGUAGE]\nDefault=Klingon\n");
  auto w = f.MakeWindow();
  EXPECT_EQ(w->CurrentLanguageName(), QStringLiteral("Klingon"));
  EXPECT_EQ(w->BtnConvert->text(), QStringLiteral("开始转换"));
  EXPECT_TRUE(w->mask().isEmpty());
}

// The shipped packs, as a user sees the window; English and Chinese go to
// the README, the others show whether every text fits its place.
TEST(LanguageScreenshots, MainWindowInEveryShippedLanguage) {
  const QString shipped = QStringLiteral(PICTAVO_TEST_DATA_DIR "/../../Languages");
  // The test is skipped when the shipped Languages folder is not found two levels above the test
  // data.
  if (!QFileInfo::exists(shipped + QStringLiteral("/Lug.idx"))) GTEST_SKIP() << "no packs";
  const std::vector<LanguageEntry> languages = ListLanguages(shipped.toStdString());
  ASSERT_GE(languages.size(), 2u);
  // Each language gets a fresh settings file naming it as the default, so the window opens
  // directly in that language over the shipped packs.
  for (const LanguageEntry& language : languages) {
    const QString name = QString::fromStdString(language.Name);
    test::MainWindowFixture f;
    f.WriteSettings("[LANGUAGE]\nDefault=" + name.toUtf8() + "\n");
    FrmPictavo w(f.SettingsPath(), shipped);
    ASSERT_EQ(w.CurrentLanguageName(), name);
    EXPECT_FALSE(w.mask().isEmpty()) << language.Name;
    w.show();
    // Three shots per language, named by its lowercase name: the plain window, the progress panel
    // at 40 percent with the MS_Opening text, and the window with the own-size entry chosen.
    test::SaveScreenshot(&w, QStringLiteral("main-window-%1.png").arg(name.toLower()));
    w.LabelWait->setText(w.Msg(QStringLiteral("MS_Opening")));
    w.RzProgressBar1->setValue(40);
    w.PanelState->show();
    test::SaveScreenshot(&w, QStringLiteral("progress-%1.png").arg(name.toLower()));
    w.PanelState->hide();
    // count() minus 2 is the own-size entry, found from the end of the list like the size rules
    // above, so its extra controls appear in the shot.
    w.ComboBoxSize->setCurrentIndex(w.ComboBoxSize->count() - 2);
    test::SaveScreenshot(&w, QStringLiteral("own-size-%1.png").arg(name.toLower()));
  }
}

}  // namespace
}  // namespace pictavo

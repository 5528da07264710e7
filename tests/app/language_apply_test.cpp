/*
 * Tests how a parsed pack section is written onto a window's objects, along with the helpers that
 * pick a window font, install Qt's own translations and load flag images. The Fixture builds a
 * small window whose children carry the names a pack addresses. Apply puts a [FrmPictavo] header
 * in front of the given lines, parses the text with LanguagePack::Parse and hands that section to
 * ApplyWindowSection. The returned SectionApplyResult counts the applied lines and each kind of
 * failure. Some tests add children of their own to the window before calling Apply.
 */
#include "app/language_apply.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWidget>

#include "support/test_support.h"

namespace pictavo {
namespace {

// A window with one object of each kind a pack addresses.
struct Fixture {
  // Every component below is created with window as its parent, which deletes them; window must
  // stay declared first, because members are built in declaration order.
  QWidget window;
  QPushButton* button = new QPushButton(QStringLiteral("开始转换"), &window);
  QLabel* label = new QLabel(QStringLiteral("Version "), &window);
  QComboBox* sizes = new QComboBox(&window);
  QComboBox* merge = new QComboBox(&window);
  QSpinBox* scale = new QSpinBox(&window);
  QMenu* menu = new QMenu(&window);
  // Menu actions are looked up by object name just like widgets, so this action gets a name too.
  QAction* preview = menu->addAction(QStringLiteral("预览"));

  Fixture() {
    window.setObjectName(QStringLiteral("FrmPictavo"));
    button->setObjectName(QStringLiteral("BtnConvert"));
    label->setObjectName(QStringLiteral("LabelVer"));
    sizes->setObjectName(QStringLiteral("ComboBoxSize"));
    merge->setObjectName(QStringLiteral("ComboBoxMerge"));
    scale->setObjectName(QStringLiteral("SpinEditScale"));
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    preview->setObjectName(QStringLiteral("PM_Prev"));
    // Fourteen starting entries let the Items test see the list shrink to three.
    for (int i = 0; i < 14; ++i) sizes->addItem(QStringLiteral("entry %1").arg(i));
    merge->addItems({QStringLiteral("None"), QStringLiteral("1 x 2")});
    scale->setRange(1, 100);
  }

  SectionApplyResult Apply(const char* sectionText) {
    const LanguagePack pack =
        LanguagePack::Parse(std::string("[FrmPictavo]\n") + sectionText, "English");
    return ApplyWindowSection(&window, pack.Section("FrmPictavo"));
  }
};

// Component and property names match without regard to case, as the all-lowercase first line
// shows. The pack's Caption, Hint and Text names land on Qt's text and toolTip, for a QAction as
// well. A line with no component sets the window's own title. That gives six applied lines.
TEST(ApplyWindowSection, PackPropertyNamesReachTheirQtProperties) {
  Fixture f;
  const SectionApplyResult result = f.Apply(
      "btnconvert.caption=Convert\n"
      "BtnConvert.Hint=Make the PDF\n"
      "LabelVer.Text=Version 2.8.0.0\n"
      "PM_Prev.Caption=Preview\n"
      "SpinEditScale.Hint=Percent\n"
      "Caption=Pictavo\n");
  EXPECT_EQ(result.Applied, 6);
  EXPECT_EQ(f.button->text(), QStringLiteral("Convert"));
  EXPECT_EQ(f.button->toolTip(), QStringLiteral("Make the PDF"));
  EXPECT_EQ(f.label->text(), QStringLiteral("Version 2.8.0.0"));
  EXPECT_EQ(f.preview->text(), QStringLiteral("Preview"));
  EXPECT_EQ(f.scale->toolTip(), QStringLiteral("Percent"));
  EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Pictavo"));  // a window-level line
}

// The list is replaced while index 4 is current, yet neither spy records currentIndexChanged, so
// handlers of that signal do not run during a language change; an empty Items value leaves an
// empty list.
TEST(ApplyWindowSection, ItemsReplaceTheListWithoutAChangeSignal) {
  Fixture f;
  f.sizes->setCurrentIndex(4);
  QSignalSpy sizeChanges(f.sizes, &QComboBox::currentIndexChanged);
  QSignalSpy mergeChanges(f.merge, &QComboBox::currentIndexChanged);
  f.Apply("ComboBoxSize.Items=A4||Own||Custom\nComboBoxMerge.Items=\n");
  ASSERT_EQ(f.sizes->count(), 3);
  EXPECT_EQ(f.sizes->itemText(0), QStringLiteral("A4"));
  EXPECT_EQ(f.sizes->itemText(2), QStringLiteral("Custom"));
  EXPECT_EQ(f.merge->count(), 0);
  EXPECT_EQ(sizeChanges.count(), 0);
  EXPECT_EQ(mergeChanges.count(), 0);
}

// Trace of the counts: "wide" and "high" cannot be read as integers, giving BadInteger 2;
// NoSuchButton gives UnknownComponent 1; Flavour and enabled both give UnknownProperty, 2 in
// total; Width=120, maximum=50 and the last Caption apply, giving 3. A failing line does not stop
// the lines after it.
TEST(ApplyWindowSection, LinesThatCannotApplyAreSkippedAndTheRestApplies) {
  Fixture f;
  f.button->setGeometry(10, 10, 80, 30);
  const SectionApplyResult result = f.Apply(
      "BtnConvert.Width=wide\n"     // integer property, other text
      "SpinEditScale.value=high\n"  // Qt's own integer property, other text
      "NoSuchButton.Caption=x\n"    // no such component
      "BtnConvert.Flavour=x\n"      // no such property
      "BtnConvert.enabled=false\n"  // a kind packs do not set
      "BtnConvert.Width=120\n"
      "SpinEditScale.maximum=50\n"  // Qt's own property name
      "BtnConvert.Caption=Still applied\n");
  EXPECT_EQ(result.BadInteger, 2);
  EXPECT_EQ(result.UnknownComponent, 1);
  EXPECT_EQ(result.UnknownProperty, 2);
  EXPECT_EQ(result.Applied, 3);
  // Width changes only the width: x stays at 10, and enabled was not touched.
  EXPECT_EQ(f.button->width(), 120);
  EXPECT_EQ(f.button->x(), 10);
  EXPECT_TRUE(f.button->isEnabled());
  EXPECT_EQ(f.scale->maximum(), 50);
  EXPECT_EQ(f.button->text(), QStringLiteral("Still applied"));
}

TEST(ApplyWindowSection, ComponentsOfWindowsInsideTheWindowAreNotItsOwn) {
  Fixture f;
  // A child created with Qt::Window is a window of its own, and the lookup does not enter it: its
  // BtnSysClose keeps no tooltip, and LabelFile, which exists only there, counts as an unknown
  // component. A button inside a plain container is reached.
  auto* preview = new QWidget(&f.window, Qt::Window);
  preview->setObjectName(QStringLiteral("FrmPreview"));
  auto* previewClose = new QPushButton(preview);
  previewClose->setObjectName(QStringLiteral("BtnSysClose"));
  auto* previewOnly = new QLabel(preview);
  previewOnly->setObjectName(QStringLiteral("LabelFile"));
  auto* strip = new QWidget(&f.window);  // a plain container is part of the window
  auto* close = new QPushButton(strip);
  close->setObjectName(QStringLiteral("BtnSysClose"));

  const SectionApplyResult result = f.Apply("BtnSysClose.Hint=Close\nLabelFile.Caption=x\n");
  EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
  EXPECT_EQ(previewClose->toolTip(), QString());
  EXPECT_EQ(previewOnly->text(), QString());
  EXPECT_EQ(result.UnknownComponent, 1);
}

// An empty value is applied as an empty text, not skipped.
TEST(ApplyWindowSection, EmptyValueClearsAText) {
  Fixture f;
  f.Apply("LabelVer.Caption=\n");
  EXPECT_EQ(f.label->text(), QString());
}

// Chinese gets a 9 point font whose first family is the one checked here; English gets 8 point
// Tahoma.
TEST(LanguageFont, ChineseAndOtherLanguages) {
  const QFont chinese = LanguageWindowFont(QStringLiteral("Chinese"));
  EXPECT_EQ(chinese.families().value(0), QStringLiteral("宋体"));
  EXPECT_EQ(chinese.pointSize(), 9);
  const QFont english = LanguageWindowFont(QStringLiteral("English"));
  EXPECT_EQ(english.families().value(0), QStringLiteral("Tahoma"));
  EXPECT_EQ(english.pointSize(), 8);
}

// Each install replaces the previous translation. After German, Chinese and Portuguese, installing
// English or an unknown name returns false, and the Yes button falls back to Qt's untranslated
// "&Yes". If Qt's translation files are missing, the whole test is skipped rather than failed.
TEST(QtTranslation, MessageBoxButtonsSpeakThePackLanguage) {
  struct Case {
    const char* language;
    bool translated;
  };
  const Case cases[] = {{"German", true},
                        {"Chinese", true},
                        {"Portuguese", true},
                        {"English", false},
                        {"Klingon", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const QString language = QString::fromLatin1(c.language);
    const bool installed = InstallQtTranslation(language);
    if (c.translated && !installed) GTEST_SKIP() << "Qt's translations are not installed";
    EXPECT_EQ(installed, c.translated);
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No);
    const QString yes = box.button(QMessageBox::Yes)->text();
    if (c.translated) {
      EXPECT_NE(yes, QStringLiteral("&Yes"));
    } else {
      EXPECT_EQ(yes, QStringLiteral("&Yes"));  // the previous language's texts are gone
    }
  }
}

// Only exact magenta (255, 0, 255) becomes fully transparent. A pixel one step off in red stays
// opaque, and the other pixels keep their colour.
TEST(LanguageFlag, MagentaIsTransparent) {
  test::TempDir dir;
  QImage flag(kFlagWidth, kFlagHeight, QImage::Format_RGB32);
  flag.fill(qRgb(0, 0, 200));
  flag.setPixel(0, 0, qRgb(255, 0, 255));
  flag.setPixel(1, 0, qRgb(254, 0, 255));
  const QString path = QString::fromStdString(dir.File("Test.bmp"));
  ASSERT_TRUE(flag.save(path, "BMP"));

  const QImage loaded = LoadFlag(path).toImage();
  ASSERT_EQ(loaded.size(), QSize(18, 13));
  EXPECT_EQ(qAlpha(loaded.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(loaded.pixel(1, 0)), 255);
  EXPECT_EQ(loaded.pixel(5, 5), qRgb(0, 0, 200));
}

// A flag of any other size is scaled to 18 by 13, and a missing file gives a null pixmap.
// BlankFlag is a fully transparent flag of the same size.
TEST(LanguageFlag, OtherSizesAreScaledAndMissingFilesGiveNothing) {
  test::TempDir dir;
  QImage big(36, 26, QImage::Format_RGB32);
  big.fill(qRgb(0, 128, 0));
  const QString path = QString::fromStdString(dir.File("Big.bmp"));
  ASSERT_TRUE(big.save(path, "BMP"));
  EXPECT_EQ(LoadFlag(path).size(), QSize(18, 13));
  EXPECT_TRUE(LoadFlag(QString::fromStdString(dir.File("none.bmp"))).isNull());
  const QImage blank = BlankFlag().toImage();
  EXPECT_EQ(blank.size(), QSize(18, 13));
  EXPECT_EQ(qAlpha(blank.pixel(9, 6)), 0);
}

}  // namespace
}  // namespace pictavo

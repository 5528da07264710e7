// The main window as a user meets it: size, region, component names and the
// built-in texts, without any language pack.
#include "app/frm_pictavo.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

namespace pictavo {
namespace {

// Each test gets a fresh temporary folder, and the settings file and Languages folder inside it
// are never written before the window is built, so the window finds no index and no pack and keeps
// the texts compiled into it.
struct WindowFixture : ::testing::Test {
  QTemporaryDir dir;
  // Builds a new window over the fixture's two paths; the test owns it through the returned
  // pointer, and it is destroyed when the test ends.
  std::unique_ptr<FrmPictavo> MakeWindow() {
    return std::make_unique<FrmPictavo>(dir.filePath(QStringLiteral("Options.ini")),
                                        dir.filePath(QStringLiteral("Languages")));
  }
};

TEST_F(WindowFixture, ClientAreaIsFixed812By516) {
  auto window = MakeWindow();
  EXPECT_EQ(window->size(), QSize(812, 516));
  // Equal minimum and maximum sizes mean the window cannot be resized, and the frameless flag
  // drops the system frame around it.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(WindowFixture, EveryComponentIsThereByName) {
  auto window = MakeWindow();
  // findChild searches every descendant, so a component counts whether it sits on the window
  // itself or inside a panel; menus, menu items, dialogs and image lists are found the same way,
  // because all of them are named QObjects.
  const char* names[] = {"ImageBk",       "LabelMove",         "Label13",          "LabelVer",
                         "ImageDonate",   "LabelDonate",       "ImageLanguage",    "LabelLanguage",
                         "BtnSysMinSize", "BtnSysClose",       "BtnOpenFiles",     "BtnOpenFolder",
                         "BtnConvert",    "BtnHelp",           "LabelImage",       "BtnAscend",
                         "BtnDescend",    "RzPanel1",          "PopupMenu1",       "PM_Prev",
                         "PM_R90",        "PM_R270",           "PM_SelAll",        "PM_SelBack",
                         "PM_SelNone",    "PM_Paste",          "PM_DelSel",        "PM_DelAll",
                         "PM_Pro",        "LabelInfo",         "LabelPDF",         "RzSeparator1",
                         "LabelPaper",    "ComboBoxSize",      "LabelLandscape",   "CheckBoxHor",
                         "LabelWidth",    "SpinEditWidth",     "LabelHeight",      "SpinEditHeight",
                         "LabelScale",    "SpinEditScale",     "LabelMargin",      "SpinEditMargin",
                         "LabelNum",      "CheckBoxNum",       "Labelcompress",    "ComboBoxCop",
                         "LabelQuality",  "SpinEditQuality",   "LabelPos",         "ComboBoxPos",
                         "LabelMerge",    "ComboBoxMerge",     "BtnPrev",          "LabelTitle",
                         "EditTitle",     "LabelAuthor",       "EditAuthor",       "LabelSubject",
                         "EditSubject",   "Labelkeyword",      "EditKeywords",     "PanelState",
                         "Image2",        "LabelWait",         "RzProgressBar1",   "ImageFaceCN",
                         "ImageFaceEN",   "ImageFaceFrm",      "OpenImageDialog1", "SaveDialog1",
                         "ImageList1",    "ImageListLanguage", "PopupMenuLanguage"};
  for (const char* name : names) {
    // Streaming the name makes a failure report which component is missing.
    EXPECT_NE(window->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  }
  // The window itself carries the name that the pack tests use as their section header.
  EXPECT_EQ(window->objectName(), QStringLiteral("FrmPictavo"));
}

// Without Lug.idx and without a pack, every text is the built-in one; most are Chinese, while the
// donation, language and version labels start in English.
TEST_F(WindowFixture, BuiltInTextsWithoutAnyPack) {
  auto window = MakeWindow();
  EXPECT_EQ(window->BtnOpenFiles->text(), QStringLiteral("选择图片"));
  EXPECT_EQ(window->BtnOpenFolder->text(), QStringLiteral("打开文件夹"));
  EXPECT_EQ(window->BtnConvert->text(), QStringLiteral("开始转换"));
  EXPECT_EQ(window->BtnHelp->text(), QStringLiteral("帮 助"));
  EXPECT_EQ(window->BtnSysMinSize->toolTip(), QStringLiteral("最小化"));
  EXPECT_EQ(window->BtnSysClose->toolTip(), QStringLiteral("关闭"));
  EXPECT_EQ(window->BtnAscend->toolTip(), QStringLiteral("升序排序"));
  EXPECT_EQ(window->BtnDescend->toolTip(), QStringLiteral("降序排序"));
  EXPECT_EQ(window->LabelImage->text(), QStringLiteral("图片文件"));
  EXPECT_EQ(window->LabelPDF->text(), QStringLiteral("PDF文件"));
  EXPECT_EQ(window->LabelDonate->text(), QStringLiteral("Make a donation"));
  EXPECT_EQ(window->LabelLanguage->text(), QStringLiteral(" Language"));
  EXPECT_EQ(window->LabelVer->text(), QStringLiteral("Version "));
  // Msg returns the built-in text with %1 still unfilled; the version is only filled in when a
  // language is applied, so LabelVer still shows its bare built-in text.
  EXPECT_EQ(window->Msg(QStringLiteral("MS_Ver")), QStringLiteral("版本 %1"));
  // The total with 0, a space, then the hint for an empty list.
  EXPECT_EQ(window->LabelInfo->text(),
            QStringLiteral("列表中共有 0 个图片， ") + window->Msg(QStringLiteral("MS_Tip1")));
  // The state panel starts hidden. The window is never shown, so isVisible would be false for
  // every child; isVisibleTo checks only whether LabelDonate would appear once the window is
  // shown.
  EXPECT_FALSE(window->PanelState->isVisible());
  EXPECT_TRUE(window->LabelDonate->isVisibleTo(window.get()));
}

}  // namespace
}  // namespace pictavo

// The main window as a user meets it: size, region, skin, component names
// and the built-in texts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "app/skin_painter.h"
#include "app/skin_pieces.h"
#include "main_window_fixture.h"

namespace pictavo {
namespace {

using test::MainWindowFixture;

// The window has no system frame, and its minimum and maximum sizes are equal, so 812 by 516 is
// also the area the skin and region tests work on.
TEST(MainWindow, ClientAreaIsFixed812By516) {
  MainWindowFixture f;
  auto window = f.MakeWindow();
  EXPECT_EQ(window->size(), QSize(812, 516));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
}

TEST(MainWindow, EveryComponentIsThereByName) {
  MainWindowFixture f;
  auto window = f.MakeWindow();
  // findChild on QObject finds a child object by name whether or not it is a widget, so menus,
  // actions and dialogs are checked the same way.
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
    EXPECT_NE(window->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  }
  EXPECT_EQ(window->objectName(), QStringLiteral("FrmPictavo"));
  // The faces keep their pictures' sizes; 300 by 200 is the face size the skin tests pass to
  // NinePieces.
  EXPECT_EQ(window->ImageFaceCN->pixmap().size(), QSize(300, 200));
  EXPECT_EQ(window->ImageFaceEN->pixmap().size(), QSize(300, 200));
  EXPECT_EQ(window->ImageFaceFrm->pixmap().size(), QSize(100, 100));
}

// With no language pack loaded, the controls keep the texts built into the window, and Msg returns
// a message template with its %1 placeholder still in it.
TEST(MainWindow, BuiltInTextsWithoutAnyPack) {
  MainWindowFixture f;
  auto window = f.MakeWindow();
  // LabelInfo is made from the image count, 0 for the empty list, followed by the MS_Tip1 message,
  // so the expected string is built from Msg in the same way.
  const std::pair<QString, QString> texts[] = {
      {window->BtnOpenFiles->text(), QStringLiteral("选择图片")},
      {window->BtnOpenFolder->text(), QStringLiteral("打开文件夹")},
      {window->BtnConvert->text(), QStringLiteral("开始转换")},
      {window->BtnHelp->text(), QStringLiteral("帮 助")},
      {window->BtnSysMinSize->toolTip(), QStringLiteral("最小化")},
      {window->BtnSysClose->toolTip(), QStringLiteral("关闭")},
      {window->BtnAscend->toolTip(), QStringLiteral("升序排序")},
      {window->BtnDescend->toolTip(), QStringLiteral("降序排序")},
      {window->LabelImage->text(), QStringLiteral("图片文件")},
      {window->LabelPDF->text(), QStringLiteral("PDF文件")},
      {window->BtnPrev->text(), QStringLiteral("效果预览")},
      {window->LabelDonate->text(), QStringLiteral("Make a donation")},
      {window->LabelLanguage->text(), QStringLiteral(" Language")},
      {window->LabelVer->text(), QStringLiteral("Version ")},
      {window->ComboBoxPos->itemText(4), QStringLiteral("中 - 中")},
      {window->ComboBoxSize->itemText(12), QStringLiteral("第一幅图片尺寸")},
      {window->ComboBoxSize->itemText(13), QStringLiteral("自定义")},
      {window->Msg(QStringLiteral("MS_Ver")), QStringLiteral("版本 %1")},
      {window->LabelInfo->text(),
       QStringLiteral("列表中共有 0 个图片， ") + window->Msg(QStringLiteral("MS_Tip1"))},
  };
  for (const auto& [shown, expected] : texts) EXPECT_EQ(shown, expected);
  // isVisibleTo checks visibility relative to the window, so it works while the window itself is
  // never shown.
  EXPECT_FALSE(window->PanelState->isVisibleTo(window.get()));
  EXPECT_TRUE(window->LabelDonate->isVisibleTo(window.get()));
  EXPECT_TRUE(window->ImageDonate->isVisibleTo(window.get()));
}

TEST(MainWindow, WithoutAnyLanguageTheSkinIsNotDrawnAndTheWindowStaysRectangular) {
  MainWindowFixture f;
  auto window = f.MakeWindow();
  // An empty mask means Qt applies no mask, so without a language, and with no skin drawn, the
  // window stays a plain rectangle.
  EXPECT_TRUE(window->mask().isEmpty());
  EXPECT_EQ(window->CurrentLanguageName(), QStringLiteral("English"));
}

// A face whose nine source areas each have their own colour.
QImage NineColourFace() {
  // The face is 300 by 200, the size NinePieces is given below; the nine areas split it at columns
  // 20, 265 and 280 and at rows 130 and 170.
  QImage face(300, 200, QImage::Format_RGB32);
  QPainter p(&face);
  auto area = [&p](int l, int t, int r, int b, QRgb colour) {
    p.fillRect(QRect(l, t, r - l, b - t), QColor(colour));
  };
  area(0, 0, 265, 130, 0xff0000);      // top-left
  area(265, 0, 280, 130, 0x0000ff);    // top edge
  area(280, 0, 300, 130, 0x00ff00);    // top-right
  area(0, 130, 20, 170, 0x00ffff);     // left edge
  area(20, 130, 280, 170, 0xffff00);   // centre
  area(280, 130, 300, 170, 0xff00ff);  // right edge
  area(0, 170, 20, 200, 0x800000);     // bottom-left
  area(20, 170, 280, 200, 0x008000);   // bottom edge
  area(280, 170, 300, 200, 0x000080);  // bottom-right
  return face;
}

TEST(MainWindow, SkinPiecesLandWhereTheRulePutsThem) {
  MainWindowFixture f;
  auto window = f.MakeWindow();
  // DrawSkin paints the face onto ImageBk at the full window size and, as the region test shows,
  // also sets the window mask.
  window->DrawSkin(NineColourFace());
  const QImage skin = window->ImageBk->pixmap().toImage();
  ASSERT_EQ(skin.size(), QSize(812, 516));
  // Each probe names a pixel of the 812 by 516 skin and the colour of the face area that must land
  // there; the corner areas keep their size at the window's corners, so the bottom-right 20 by 30
  // starts at 792, 486, while the edges and centre spread over the rest, the centre from 20, 130
  // to 791, 485.
  struct Probe {
    int x, y;
    QRgb colour;
  } probes[] = {
      {0, 0, 0xff0000},
      {264, 129, 0xff0000},
      {265, 0, 0x0000ff},
      {700, 129, 0x0000ff},
      {792, 0, 0x00ff00},
      {811, 129, 0x00ff00},
      {0, 130, 0x00ffff},
      {19, 485, 0x00ffff},
      {20, 130, 0xffff00},
      {400, 300, 0xffff00},
      {791, 485, 0xffff00},
      {792, 130, 0xff00ff},
      // The top edge's source reaches one column into the top-right piece.
      {791, 129, 0x00ff00},
      {811, 485, 0xff00ff},
      {0, 486, 0x800000},
      {19, 515, 0x800000},
      {20, 486, 0x008000},
      {791, 515, 0x008000},
      {792, 486, 0x000080},
      {811, 515, 0x000080},
  };
  for (const Probe& probe : probes) {
    // Only the RGB bits are compared, because the top byte holds alpha.
    EXPECT_EQ(skin.pixel(probe.x, probe.y) & 0xffffff, probe.colour)
        << "at " << probe.x << ", " << probe.y;
  }
}

// The mask leaves out column 0 and row 0 but keeps column 811 and row 515, and rounds all four
// corners, so (1, 1) and (811, 1) fall outside while (5, 5) is already inside.
TEST(MainWindow, RegionStartsAtOneOneWithRoundedCorners) {
  MainWindowFixture f;
  auto window = f.MakeWindow();
  window->DrawSkin(NineColourFace());
  const QRegion region = window->mask();
  struct Probe {
    int x, y;
    bool inside;
  } probes[] = {
      {0, 0, false},    {0, 200, false},   {300, 0, false},  // outermost column and row
      {1, 1, false},    {811, 515, false}, {811, 1, false},  // curved corners
      {1, 200, true},   {300, 1, true},    {811, 200, true},
      {300, 515, true}, {5, 5, true},      {406, 258, true},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(region.contains(QPoint(probe.x, probe.y)), probe.inside)
        << "at " << probe.x << ", " << probe.y;
  }
}

TEST(SkinPieces, MainFaceRectanglesFollowTheWindowSize) {
  // NinePieces takes the window size first and the face size second, and it returns the pieces in
  // a fixed order: index 2 is the top edge, 4 the bottom-right corner and 8 the centre.
  const auto pieces = NinePieces(812, 516, 300, 200);
  ASSERT_EQ(pieces.size(), 9u);
  // The top edge's source runs from column 266 to 281 rather than from 265, so its last column,
  // 280, is green in NineColourFace, and that green appears at destination column 791.
  const SkinRect top{266, 0, 281, 130}, topDest{265, 0, 792, 130};
  EXPECT_EQ(pieces[2].Source, top);
  EXPECT_EQ(pieces[2].Dest, topDest);
  EXPECT_EQ(pieces[2].WorkWidth, 60);
  const SkinRect centre{20, 130, 280, 170}, centreDest{20, 130, 792, 486};
  EXPECT_EQ(pieces[8].Source, centre);
  EXPECT_EQ(pieces[8].Dest, centreDest);
  // The centre's WorkWidth and WorkHeight equal its source's width and height, 280 - 20 and 170 -
  // 130.
  EXPECT_EQ(pieces[8].WorkWidth, 260);
  EXPECT_EQ(pieces[8].WorkHeight, 40);
  const SkinRect bottomRight{792, 486, 812, 516};
  EXPECT_EQ(pieces[4].Dest, bottomRight);
  // The bottom-right corner is copied, not spread: its destination is the last 20 by 30 pixels,
  // the same size as the face's bottom-right area.
  EXPECT_TRUE(pieces[4].Copied);
}

TEST(SkinPieces, FramePiecesCoverAPreviewWindow) {
  // FramePieces takes only the window size, here 434 by 412, and uses the same piece order; its
  // top-right corner is 40 by 40 while its bottom-right corner is 20 by 20.
  const auto pieces = FramePieces(434, 412);
  ASSERT_EQ(pieces.size(), 9u);
  const SkinRect topRight{394, 0, 434, 40}, topEdgeSource{41, 0, 61, 40}, centre{20, 40, 414, 392},
      bottomRight{414, 392, 434, 412};
  EXPECT_EQ(pieces[1].Dest, topRight);
  EXPECT_EQ(pieces[2].Source, topEdgeSource);
  EXPECT_EQ(pieces[8].Dest, centre);
  EXPECT_EQ(pieces[4].Dest, bottomRight);
}

}  // namespace
}  // namespace pictavo

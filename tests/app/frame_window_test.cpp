// The frame the preview windows are built on.
#include "app/frame_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QToolButton>

#include "app/click_label.h"
#include "main_window_fixture.h"

namespace pictavo {
namespace {

// The 100 x 100 face gives the frame's corners at their own size: at 434 wide, a 40-pixel
// top-right corner begins at column 434 - 40 = 394, and the 20 x 20 bottom-right piece ends on
// pixel (433, 411).
TEST(FrameWindow, FramePiecesRegionAndCaptionStrip) {
  FrameWindow w;
  QImage face(100, 100, QImage::Format_RGB32);
  face.fill(QColor(0x00ff00));                                 // edges and centre
  QPainter(&face).fillRect(0, 0, 40, 40, QColor(0xff0000));    // top-left
  QPainter(&face).fillRect(60, 0, 40, 40, QColor(0x0000ff));   // top-right
  QPainter(&face).fillRect(80, 80, 20, 20, QColor(0xffff00));  // bottom-right
  w.SetFace(face);
  w.resize(434, 412);
  w.show();  // the frame follows the size the window is shown with
  const QImage bk = w.ImageBk->pixmap().toImage();
  ASSERT_EQ(bk.size(), QSize(434, 412));
  // Masking with 0xffffff drops alpha so only the colour is compared.
  EXPECT_EQ(bk.pixel(39, 39) & 0xffffff, 0xff0000u);
  EXPECT_EQ(bk.pixel(394, 0) & 0xffffff, 0x0000ffu);
  EXPECT_EQ(bk.pixel(433, 411) & 0xffffff, 0xffff00u);
  EXPECT_EQ(bk.pixel(200, 200) & 0xffffff, 0x00ff00u);
  // The mask rounds the corners: (0, 0) and (1, 1) are cut away while the left edge at (1, 200)
  // stays.
  EXPECT_FALSE(w.mask().contains(QPoint(0, 0)));
  EXPECT_FALSE(w.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(w.mask().contains(QPoint(1, 200)));
  // A 32-pixel strip across the top is the move label, the caption sits inside it, and the close
  // button ends 7 pixels from the right edge: right() is 427 for 434 columns.
  EXPECT_EQ(w.LabelMove->geometry(), QRect(0, 0, 434, 32));
  EXPECT_EQ(w.LabelCaption->pos(), QPoint(16, 8));
  EXPECT_EQ(w.BtnSysClose->geometry().right(), 434 - 7);
}

TEST(FrameWindow, CloseButtonClosesTheWindow) {
  FrameWindow w;
  w.resize(300, 200);
  w.show();
  ASSERT_TRUE(w.isVisible());
  w.BtnSysClose->click();
  EXPECT_FALSE(w.isVisible());
}

TEST(FrameWindow, Screenshot) {
  FrameWindow w;
  w.LabelCaption->setText(QStringLiteral("Layout preview"));
  w.resize(434, 412);
  w.show();
  test::SaveScreenshot(&w, QStringLiteral("frame-window.png"));
}

}  // namespace
}  // namespace pictavo

/*
 * Checks the ImageView widget in a 618 by 354 window. Frames too large for the view are shrunk to
 * fit, and smaller ones keep zoom 1 and are centred. The wheel zooms about the pointer, a held
 * left button drags the scroll bars, and reductions are averaged rather than picked pixel by
 * pixel. ImagePointUnder turns a viewport point into image coordinates through ImageOrigin and
 * Zoom, and the wheel test compares that point before and after each step.
 */
#include "imagelist/widgets/image_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace pictavo {
namespace {

QImage Checkerboard(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
  return image;
}

class ImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected zooms and origins in the fit test are computed from this exact 618 by 354 size.
    view.resize(618, 354);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  void Wheel(const QPoint& at, int delta) {
    // Only the angle delta is set, with an empty pixel delta; 120 is one wheel notch, so delta /
    // 120 is the number of kWheelStep factors the test expects.
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
  }
  QPointF ImagePointUnder(const QPointF& at) const {
    return (at - view.ImageOrigin()) / view.Zoom();
  }
  ImageView view;
};

TEST_F(ImageViewTest, LargeFramesShrinkToFitAndSmallOnesStayCentred) {
  // Each expected zoom is the smallest of 1, 618 / w and 354 / h, with the picture centred in the
  // space left over. For example, 2000 x 1000 gives 0.309, a 618 x 309 picture, so y = (354 - 309)
  // / 2 = 22. In the same way, 300 x 708 gives 0.5, a picture 150 wide, so x = (618 - 150) / 2 =
  // 234.
  struct Case {
    int w, h;
    double zoom;
    QPointF origin;
  } cases[] = {
      {2000, 1000, 0.309, {0, 22}},
      {100, 50, 1.0, {259, 152}},
      {618, 354, 1.0, {0, 0}},
      {300, 708, 0.5, {234, 0}},
  };
  for (const auto& c : cases) {
    view.SetImage(QImage(c.w, c.h, QImage::Format_RGB32));
    EXPECT_NEAR(view.Zoom(), c.zoom, 0.001) << c.w << "x" << c.h;
    // One pixel of slack allows for rounding, as with the 22.5 of the first case.
    EXPECT_NEAR(view.ImageOrigin().x(), c.origin.x(), 1) << c.w << "x" << c.h;
    EXPECT_NEAR(view.ImageOrigin().y(), c.origin.y(), 1) << c.w << "x" << c.h;
  }
}

TEST_F(ImageViewTest, WheelZoomsAroundThePointer) {
  view.SetImage(QImage(3000, 2000, QImage::Format_RGB32));
  const QPoint at(400, 100);
  // The steps include multi-notch and negative deltas and add up to zero notches overall.
  for (int delta : {120, 120, 240, -120, 120 * 6, -120 * 9}) {
    const QPointF before = ImagePointUnder(at);
    const double zoom = view.Zoom();
    Wheel(at, delta);
    EXPECT_NEAR(view.Zoom(), zoom * std::pow(ImageView::kWheelStep, delta / 120.0), 1e-9);
    const QPointF after = ImagePointUnder(at);
    // Shrinking below the view centres the image instead.
    if (view.Zoom() * 3000 < 618) continue;
    // The tolerance is one screen pixel expressed in image units, plus half a pixel.
    EXPECT_NEAR(after.x(), before.x(), 1.0 / view.Zoom() + 0.5) << delta;
    EXPECT_NEAR(after.y(), before.y(), 1.0 / view.Zoom() + 0.5) << delta;
  }
}

TEST_F(ImageViewTest, DraggingScrollsTheEnlargedImage) {
  view.SetImage(QImage(400, 300, QImage::Format_RGB32));
  // Zoom 4 makes the picture 1600 x 1200, much larger than the viewport, so both scroll bars have
  // room to move.
  view.ZoomAt(4.0, QPointF(0, 0));
  const int x0 = view.horizontalScrollBar()->value(), y0 = view.verticalScrollBar()->value();
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(300, 200));
  // The move is built by hand so that its buttons state reports the left button as still held.
  QMouseEvent move(QEvent::MouseMove, QPointF(250, 170),
                   view.viewport()->mapToGlobal(QPoint(250, 170)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(250, 170));
  // The pointer moved by (-50, -30) and the content follows it, so both scroll values rise by 50
  // and 30.
  EXPECT_EQ(view.horizontalScrollBar()->value(), x0 + 50);
  EXPECT_EQ(view.verticalScrollBar()->value(), y0 + 30);
}

TEST_F(ImageViewTest, ReductionsAreSmoothNotAliased) {
  // A one-pixel checkerboard shrunk to a third must come out as even grey.
  view.SetImage(Checkerboard(1854, 1062));
  const QImage shown = view.viewport()->grab().toImage();
  for (const QPoint& p : {QPoint(100, 100), QPoint(309, 177), QPoint(500, 300)}) {
    // Picking single source pixels would give 0 or 255 here, while the bounds accept only a grey
    // around the middle.
    const int grey = qGray(shown.pixel(p));
    EXPECT_GT(grey, 90) << p.x() << "," << p.y();
    EXPECT_LT(grey, 165) << p.x() << "," << p.y();
  }
}

}  // namespace
}  // namespace pictavo

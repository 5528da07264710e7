/*
 * Checks the halo window that FormShadow::CreateFor attaches to a frameless form. The halo sits 16
 * pixels out on every side, and its image is clear inside the form's mask and tinted just outside
 * it. It follows the form's moves, resizes, state changes and recolouring, and a move only shifts
 * it while a resize redraws it. RoundedForm sets a rounded mask on every resize, which gives the
 * halo a shape to follow. Further tests place the real main window over a plain desktop colour and
 * check that a detached shadow stops following.
 */
#include "app/form_shadow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>

#include "app/frm_pictavo.h"

namespace pictavo {
namespace {

// A frameless form shaped like the program's windows: corners rounded by a
// 9 x 9 ellipse.
class RoundedForm : public QWidget {
 public:
  RoundedForm() : QWidget(nullptr, Qt::FramelessWindowHint) {}

 protected:
  // The mask is rebuilt from the current size on each resize, so the shadow can pick up the new
  // shape after every resize.
  void resizeEvent(QResizeEvent*) override {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), 4.5, 4.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
};

// Reads only the alpha of one halo pixel, which shows whether the halo covers it.
int AlphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

class FormShadowTest : public ::testing::Test {
 protected:
  // The shadow is created before the form is shown; the exposure wait and the event pass let it
  // react to the show before any test reads it.
  void SetUp() override {
    form.setGeometry(200, 150, 634, 452);
    shadow = FormShadow::CreateFor(&form);
    ASSERT_NE(shadow, nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
  }

  RoundedForm form;
  std::unique_ptr<FormShadow> shadow;
};

TEST_F(FormShadowTest, HaloSurroundsTheFormEvenlyAndFollowsItsShape) {
  ASSERT_TRUE(shadow->isVisible());
  // Sixteen pixels out on each side: 200 - 16 = 184, 150 - 16 = 134, 634 + 32 = 666, 452 + 32 =
  // 484.
  EXPECT_EQ(shadow->geometry(), QRect(184, 134, 666, 484));
  const QImage& halo = shadow->Halo();
  ASSERT_EQ(halo.size(), QSize(666, 484));
  EXPECT_EQ(shadow->Colour(), 10582346u);

  // Transparent under the whole shape, halo just outside every side.
  EXPECT_EQ(AlphaAt(halo, 16 + 317, 16 + 226), 0);
  // Halo coordinates are form coordinates plus 16; (21, 21) is five pixels in from the corner,
  // inside the rounded shape.
  EXPECT_EQ(AlphaAt(halo, 16 + 5, 16 + 5), 0);
  // Columns 15 and 650 are one pixel left and right of the form's 634 columns, rows 15 and 468 one
  // pixel above and below, each taken at the middle of the other axis (242 or 333).
  EXPECT_GT(AlphaAt(halo, 15, 242), 0);
  EXPECT_GT(AlphaAt(halo, 16 + 634, 242), 0);
  EXPECT_GT(AlphaAt(halo, 333, 15), 0);
  EXPECT_GT(AlphaAt(halo, 333, 16 + 452), 0);
  // The rectangle's corner lies outside the rounded shape: the halo reaches in.
  EXPECT_GT(AlphaAt(halo, 16, 16), 0);
  // Colour 10582346 premultiplied: blue the largest, red the smallest.
  const QRgb edge = halo.pixel(15, 242);
  EXPECT_GT(qBlue(edge), qGreen(edge));
  EXPECT_GT(qGreen(edge), qRed(edge));

  // The halo window takes no input and no focus, so it never becomes the active window over the
  // form.
  EXPECT_TRUE(shadow->windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(shadow->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_FALSE(shadow->isActiveWindow());
}

TEST_F(FormShadowTest, MovingRepositionsWithoutRebuildingAndResizingRebuilds) {
  // RebuildCount tells whether the halo image was redrawn; a plain move only shifts the window:
  // 300 - 16 = 284, 220 - 16 = 204.
  const int built = shadow->RebuildCount();
  form.move(300, 220);
  QApplication::processEvents();
  EXPECT_EQ(shadow->pos(), QPoint(284, 204));
  EXPECT_EQ(shadow->RebuildCount(), built);

  // A new size needs a new image: 500 + 32 = 532 by 400 + 32 = 432, at the same position.
  form.resize(500, 400);
  QApplication::processEvents();
  EXPECT_EQ(shadow->RebuildCount(), built + 1);
  EXPECT_EQ(shadow->geometry(), QRect(284, 204, 532, 432));
  // The new shape was taken: its rounded corner casts no halo inside it.
  EXPECT_EQ(AlphaAt(shadow->Halo(), 16 + 499 - 5, 16 + 399 - 5), 0);
}

TEST_F(FormShadowTest, HiddenWhileFormIsMinimisedMaximisedOrHidden) {
  struct Case {
    const char* name;
    // A member pointer to each way the form can leave its normal state.
    void (QWidget::*leave)();
  };
  const Case cases[] = {{"minimised", &QWidget::showMinimized},
                        {"maximised", &QWidget::showMaximized},
                        {"full screen", &QWidget::showFullScreen},
                        {"hidden", &QWidget::hide}};
  for (const auto& c : cases) {
    (form.*c.leave)();
    QApplication::processEvents();
    EXPECT_FALSE(shadow->isVisible()) << c.name;
    // Back to normal at the fixture's geometry, so the same 184, 134, 666, 484 rectangle is
    // expected after every case.
    form.showNormal();
    form.setGeometry(200, 150, 634, 452);
    QApplication::processEvents();
    EXPECT_TRUE(shadow->isVisible()) << c.name;
    EXPECT_EQ(shadow->geometry(), QRect(184, 134, 666, 484)) << c.name;
  }
}

TEST_F(FormShadowTest, ColourChangeRecoloursWithoutRebuilding) {
  const int built = shadow->RebuildCount();
  const QImage before = shadow->Halo().copy();
  // The value is read with red in its low byte, as the checks below show: premultiplied red equals
  // alpha and blue stays zero.
  shadow->SetColour(0x0000FF);  // red
  EXPECT_EQ(shadow->RebuildCount(), built);
  const QImage& after = shadow->Halo();
  // Every third pixel in each direction is sampled; unchanged alpha shows the shape was kept and
  // only the tint changed.
  for (int y = 0; y < after.height(); y += 3) {
    for (int x = 0; x < after.width(); x += 3) {
      const QRgb was = before.pixel(x, y);
      const QRgb now = after.pixel(x, y);
      ASSERT_EQ(qAlpha(now), qAlpha(was));
      ASSERT_EQ(qRed(now), qAlpha(now));
      ASSERT_EQ(qBlue(now), 0);
    }
  }
}

// The main window as it stands on a desktop: its halo, then the window cut
// to its shape. Saved for the README when PICTAVO_SCREENSHOT_DIR is set.
TEST(FormShadow, MainWindowCastsItsShadow) {
  // A settings file naming English as the language, with CRLF line ends, is written before the
  // window is built from it.
  QTemporaryDir dir;
  const QString settings = dir.filePath(QStringLiteral("Options.ini"));
  QFile file(settings);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[LANGUAGE]\r\nDefault=English\r\n");
  file.close();
  FrmPictavo window(settings, QStringLiteral(PICTAVO_TEST_DATA_DIR "/../../Languages"));
  window.move(120, 90);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  // The main window makes its own shadow, found by its object name.
  auto* shadow = window.findChild<FormShadow*>(QStringLiteral("FormShadow"));
  ASSERT_NE(shadow, nullptr);
  ASSERT_TRUE(shadow->isVisible());
  // The halo surrounds the frame geometry by the same 16 pixels as with a plain form.
  EXPECT_EQ(shadow->geometry(), window.frameGeometry().adjusted(-16, -16, 16, 16));
  EXPECT_EQ(shadow->Colour(), FormShadow::kDefaultColour);

  QImage desktop(shadow->size(), QImage::Format_ARGB32_Premultiplied);
  desktop.fill(QColor(0xE4, 0xE7, 0xEB));
  QPainter painter(&desktop);
  painter.drawImage(0, 0, shadow->Halo());
  // The window is drawn 16 pixels in, where it sits inside the halo, and clipped to its mask when
  // it has one.
  painter.translate(16, 16);
  if (!window.mask().isEmpty()) painter.setClipRegion(window.mask());
  painter.drawPixmap(0, 0, window.grab());
  painter.end();
  // Halo just outside the window, the desktop beyond it.
  EXPECT_NE(desktop.pixel(8, desktop.height() / 2), desktop.pixel(15, desktop.height() / 2));
  // The halo's outer corner is fully clear, so the plain desktop colour shows there unchanged.
  EXPECT_EQ(desktop.pixel(0, 0), QColor(0xE4, 0xE7, 0xEB).rgb());

  // An unset or empty variable skips saving the picture.
  const QString folder = qEnvironmentVariable("PICTAVO_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    desktop.save(QDir(folder).filePath(QStringLiteral("screenshot-main-window.png")));
  }
}

TEST(FormShadow, DetachedShadowStopsFollowing) {
  RoundedForm form;
  form.setGeometry(100, 100, 200, 150);
  auto shadow = FormShadow::CreateFor(&form);
  ASSERT_NE(shadow, nullptr);
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(shadow->isVisible());
  // Attach(nullptr) hides the shadow at once; the later move shows it no longer follows the form.
  shadow->Attach(nullptr);
  EXPECT_FALSE(shadow->isVisible());
  form.move(150, 150);
  QApplication::processEvents();
  EXPECT_FALSE(shadow->isVisible());
  // With no form, no shadow is made.
  EXPECT_EQ(FormShadow::CreateFor(nullptr), nullptr);
}

}  // namespace
}  // namespace pictavo

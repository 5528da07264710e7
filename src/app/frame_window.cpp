/*
 * Builds a borderless window painted from a nine-piece frame face. The constructor creates the
 * background label, move strip, caption and close button, and wires the strip to a system move and
 * the button to close. DrawFrame runs on each resize and each face change. It lays these children
 * out for the current size, repaints the background from the face over white, and applies the
 * rounded window mask.
 */
#include "app/frame_window.h"

#include <QLabel>
#include <QToolButton>
#include <QWindow>

#include "app/art_loader.h"
#include "app/click_label.h"
#include "app/skin_painter.h"

namespace pictavo {

FrameWindow::FrameWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_face(RenderArt(QStringLiteral("face_frame"), QSize(100, 100))) {
  ImageBk = new QLabel(this);
  ImageBk->setObjectName(QStringLiteral("ImageBk"));
  LabelMove = new ClickLabel(this);
  LabelMove->setObjectName(QStringLiteral("LabelMove"));
  LabelCaption = new QLabel(this);
  LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
  LabelCaption->move(16, 8);
  LabelCaption->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
  QFont bold = LabelCaption->font();
  bold.setBold(true);
  LabelCaption->setFont(bold);
  // The caption takes no clicks, so a press on it moves the window too.
  LabelCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
  BtnSysClose = new QToolButton(this);
  BtnSysClose->setObjectName(QStringLiteral("BtnSysClose"));
  BtnSysClose->setIcon(LoadArtIcon(QStringLiteral("sys_close"), QSize(12, 12)));
  BtnSysClose->setIconSize(QSize(12, 12));
  BtnSysClose->setFocusPolicy(Qt::NoFocus);
  BtnSysClose->setStyleSheet(
      QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 3px; }"
                     "QToolButton:hover { background: #d9534f; }"));
  connect(LabelMove, &ClickLabel::pressed, this, [this] {
    // The window system carries out the drag. Before the window has a native handle, a press does
    // nothing.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
  });
  connect(BtnSysClose, &QToolButton::clicked, this, &QWidget::close);
}

void FrameWindow::SetFace(const QImage& face) {
  m_face = face;
  DrawFrame();
}

void FrameWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  DrawFrame();
}

void FrameWindow::DrawFrame() {
  const int c = width();
  const int b = height();
  ImageBk->setGeometry(0, 0, c, b);
  // The background goes to the bottom, and the caption and close button are raised above the
  // full-width move strip, which would otherwise cover them.
  ImageBk->lower();
  LabelMove->setGeometry(0, 0, c, kMoveStripHeight);
  // The caption leaves 60 pixels on the right for the close button. qMax keeps a very narrow
  // window from asking for a negative width.
  LabelCaption->resize(qMax(0, c - 60), 18);
  // The close button follows the right edge: a width of 400 puts it at x 368.
  BtnSysClose->setGeometry(c - 32, 6, 26, 20);
  LabelCaption->raise();
  BtnSysClose->raise();
  QImage canvas(c, b, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  PaintPieces(canvas, m_face, FramePieces(c, b));
  ImageBk->setPixmap(QPixmap::fromImage(canvas));
  setMask(SkinWindowRegion(c, b));
}

}  // namespace pictavo

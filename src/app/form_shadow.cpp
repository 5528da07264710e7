/*
 * Keeps a translucent shadow window around a frameless form. CreateFor gives nothing when shadows
 * cannot be cast; otherwise it builds the window, sets its colour and attaches it to the form.
 * From then on the event filter calls Follow, which hides the shadow unless the form is visible in
 * its normal state. Otherwise Follow rebuilds the halo when the frame size or shape changed, then
 * places, masks and shows the window. BuildShadowHalo yields raw bytes, which TakeHaloIntoImage
 * copies into m_image for painting. A colour change recolours the existing halo without computing
 * its shape again.
 */
#include "app/form_shadow.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "app/window_compositing.h"

namespace pictavo {

namespace {

// The form's shape as one byte per pixel; empty for a plain rectangle.
std::vector<uint8_t> ShapeOf(const QWidget& form, int width, int height) {
  // A form without a mask gives an empty vector, which is the plain-rectangle case BuildShadowHalo
  // receives.
  const QRegion region = form.mask();
  if (region.isEmpty()) return {};
  std::vector<uint8_t> shape(static_cast<size_t>(width) * height, 0);
  for (const QRect& rect : region) {
    // Clipping each mask rectangle to width × height keeps the fill inside the buffer when the
    // mask reaches past the frame.
    const QRect part = rect.intersected(QRect(0, 0, width, height));
    for (int y = part.top(); y <= part.bottom(); ++y)
      std::fill_n(&shape[static_cast<size_t>(y) * width + part.left()], part.width(), 1);
  }
  return shape;
}

}  // namespace

bool FormShadow::CanCastShadows() { return CanPlaceOwnWindows() && TranslucentWindowsBlend(); }

std::unique_ptr<FormShadow> FormShadow::CreateFor(QWidget* form, uint32_t colour) {
  if (!form || !CanCastShadows()) return nullptr;
  auto shadow = std::make_unique<FormShadow>(form);
  // The colour is set before Attach, so the first build, run from Attach's Follow, already uses
  // it. With no halo yet, SetColour only stores the value.
  shadow->SetColour(colour);
  shadow->Attach(form);
  return shadow;
}

FormShadow::FormShadow(QWidget* form)
    : QWidget(form, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                        Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
  setObjectName(QStringLiteral("FormShadow"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

// Detaching removes the filter from a form that still exists. m_form is a QPointer, so if the form
// was destroyed first it is already null and the removal is skipped.
FormShadow::~FormShadow() { Attach(nullptr); }

void FormShadow::Attach(QWidget* form) {
  if (form == m_form) return;
  if (m_form) m_form->removeEventFilter(this);
  m_form = form;
  if (!m_form) {
    hide();
    return;
  }
  m_form->installEventFilter(this);
  // Show events that came before attaching are never seen, so the form's current visibility is
  // taken here instead.
  m_shown = m_form->isVisible();
  m_dirty = true;
  Follow();
}

void FormShadow::SetShown(bool shown) {
  if (shown == m_shown) return;
  m_shown = shown;
  Follow();
}

void FormShadow::SetColour(uint32_t colour) {
  if (colour == m_colour) return;
  m_colour = colour;
  // Before the first build there are no pixels to recolour; the stored colour is used when the
  // halo is built.
  if (m_halo.Pixels.empty()) return;
  RecolourShadowHalo(m_halo, m_colour);
  TakeHaloIntoImage();
  update();
}

bool FormShadow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_form) {
    switch (event->type()) {
      case QEvent::Show:
        m_shown = true;
        Follow();
        break;
      case QEvent::Hide:
        m_shown = false;
        Follow();
        break;
      case QEvent::Move:
      case QEvent::WindowStateChange:
        Follow();
        break;
      case QEvent::Resize:
        // The form sets its new shape in its own resize handling, which runs
        // after this filter: take it once that is done.
        m_dirty = true;
        // Several resizes in one pass of the event loop schedule a single deferred Follow; m_dirty
        // stays set until that Follow rebuilds.
        if (!m_followPending) {
          m_followPending = true;
          QTimer::singleShot(0, this, [this] {
            m_followPending = false;
            Follow();
          });
        }
        break;
      default:
        break;
    }
  }
  // The filter never consumes an event, so the form still receives all of them.
  return QWidget::eventFilter(watched, event);
}

void FormShadow::Follow() {
  if (!m_form) return;
  const Qt::WindowStates state = m_form->windowState();
  // A minimized, maximized or full-screen form has no shadow.
  const bool normal = !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  if (!m_shown || !normal || !m_form->isVisible()) {
    hide();
    return;
  }
  RebuildIfNeeded();
  const QRect frame = m_form->frameGeometry();
  // The window sits kShadowBorder pixels left of and above the frame. It takes the halo's size,
  // which RebuildIfNeeded keeps at the frame plus two borders.
  setGeometry(frame.x() - kShadowBorder, frame.y() - kShadowBorder, m_image.width(),
              m_image.height());
  // Without a compositing manager the clear pixels over the form would show
  // black: the form's own area is cut out of this window.
  const QRegion shape = m_form->mask().isEmpty() ? QRegion(m_form->rect()) : m_form->mask();
  setMask(QRegion(0, 0, m_image.width(), m_image.height()) -
          shape.translated(kShadowBorder, kShadowBorder));
  // The form's opacity is copied, so a form that fades takes its shadow along.
  setWindowOpacity(m_form->windowOpacity());
  if (!isVisible()) show();
}

void FormShadow::RebuildIfNeeded() {
  const QRect frame = m_form->frameGeometry();
  // A size mismatch forces a rebuild even when no Resize passed through the filter, for example
  // when the frame changed while the shadow was hidden.
  if (m_halo.Width != frame.width() + 2 * kShadowBorder ||
      m_halo.Height != frame.height() + 2 * kShadowBorder)
    m_dirty = true;
  if (!m_dirty) return;
  m_dirty = false;
  m_halo = BuildShadowHalo(frame.width(), frame.height(),
                           ShapeOf(*m_form, frame.width(), frame.height()), m_colour);
  ++m_rebuilds;
  TakeHaloIntoImage();
  update();
}

void FormShadow::TakeHaloIntoImage() {
  m_image = QImage(m_halo.Width, m_halo.Height, QImage::Format_ARGB32_Premultiplied);
  const uint8_t* in = m_halo.Pixels.data();
  for (int y = 0; y < m_halo.Height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
    // Each halo pixel is four bytes read in blue, green, red, alpha order and packed into one
    // QRgb.
    for (int x = 0; x < m_halo.Width; ++x, in += 4) row[x] = qRgba(in[2], in[1], in[0], in[3]);
  }
}

void FormShadow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Source mode writes the image's alpha as it is instead of blending it onto the window's old
  // content, so clear pixels stay clear.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, m_image);
}

}  // namespace pictavo

/*
 * A zoomable image view on QAbstractScrollArea, scrolled by dragging. The hidden scroll bars hold
 * the scroll position, ContentSize gives the zoomed image size and ImageOrigin gives where the
 * image is drawn. A new image starts fitted, and while m_fitted holds, each resize refits it; any
 * wheel zoom leaves that mode. Below 100% a smoothly scaled copy is cached for the current zoom.
 */
#include "imagelist/widgets/image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace pictavo {

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // Scrolled by dragging; bars would also eat into the room the fit uses.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::OpenHandCursor);
}

void ImageView::SetImage(const QImage& image) {
  m_image = image;
  // Clearing the cached copy and its zoom forces Reduced to rebuild it for the new image.
  m_reduced = QImage();
  m_reducedZoom = 0;
  ZoomToFit();
}

void ImageView::Clear() { SetImage(QImage()); }

void ImageView::SetBackground(const QColor& color) {
  m_background = color;
  viewport()->update();
}

void ImageView::ZoomToFit() {
  m_fitted = true;
  double zoom = 1.0;
  if (!m_image.isNull()) {
    const QSize room = viewport()->size();
    // Only shrinks: an image that fits stays at 1, while 1236 x 354 in a 618 x 354 view gets
    // min(0.5, 1) = 0.5.
    if (m_image.width() > room.width() || m_image.height() > room.height())
      zoom = std::min(double(room.width()) / m_image.width(),
                      double(room.height()) / m_image.height());
  }
  m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  UpdateScrollRange();
  viewport()->update();
}

QSize ImageView::ContentSize() const {
  if (m_image.isNull()) return {0, 0};
  // At least one pixel per side, so a tiny zoom never yields an empty image.
  return {std::max(1, int(std::lround(m_image.width() * m_zoom))),
          std::max(1, int(std::lround(m_image.height() * m_zoom)))};
}

void ImageView::UpdateScrollRange() {
  const QSize content = ContentSize(), room = viewport()->size();
  // The scroll range is how far the content overhangs the viewport; it is 0 when the content fits.
  horizontalScrollBar()->setRange(0, std::max(0, content.width() - room.width()));
  verticalScrollBar()->setRange(0, std::max(0, content.height() - room.height()));
  horizontalScrollBar()->setPageStep(room.width());
  verticalScrollBar()->setPageStep(room.height());
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

QPointF ImageView::ImageOrigin() const {
  const QSize content = ContentSize(), room = viewport()->size();
  // A side smaller than the viewport is centred and ignores its scroll bar; a larger side is
  // shifted by the scroll value.
  const double x = content.width() < room.width() ? (room.width() - content.width()) / 2
                                                  : -horizontalScrollBar()->value();
  const double y = content.height() < room.height() ? (room.height() - content.height()) / 2
                                                    : -verticalScrollBar()->value();
  return {x, y};
}

void ImageView::ZoomAt(double zoom, const QPointF& viewPoint) {
  if (m_image.isNull()) return;
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  // Keeps the image point under viewPoint fixed: it is found at the old zoom, then the view
  // scrolls so it lands there again. Zooming from 1 to 2 at (100, 50) with no scroll gives scroll
  // (100, 50). QScrollBar clamps the values to the new range.
  const QPointF imagePoint = (viewPoint - ImageOrigin()) / m_zoom;
  m_zoom = zoom;
  m_fitted = false;
  UpdateScrollRange();
  const QPointF wanted = imagePoint * m_zoom - viewPoint;
  horizontalScrollBar()->setValue(int(std::lround(wanted.x())));
  verticalScrollBar()->setValue(int(std::lround(wanted.y())));
  viewport()->update();
}

const QImage& ImageView::Reduced() const {
  if (m_reducedZoom != m_zoom) {
    m_reduced = m_image.scaled(ContentSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_reducedZoom = m_zoom;
  }
  return m_reduced;
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), m_background);
  if (m_image.isNull()) return;
  const QPointF origin = ImageOrigin();
  // Below 1, the cached smooth reduction is drawn unscaled; at 1 and above, the painter enlarges
  // the original on each paint.
  if (m_zoom < 1.0) {
    painter.drawImage(origin, Reduced());
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(origin, QSizeF(ContentSize())), m_image);
  }
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (m_fitted)
    ZoomToFit();
  else
    UpdateScrollRange();
}

// ImageOrigin reads the scroll bars, so scrolling needs only a repaint.
void ImageView::scrollContentsBy(int, int) { viewport()->update(); }

void ImageView::wheelEvent(QWheelEvent* event) {
  if (!m_wheelZoom || m_image.isNull()) {
    // The event is ignored so it can reach the parent when wheel zoom is off or there is no image.
    event->ignore();
    return;
  }
  // 120 units make one notch, and high-resolution wheels give fractions. Each notch multiplies the
  // zoom by kWheelStep.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  ZoomAt(m_zoom * std::pow(kWheelStep, notches), event->position());
  event->accept();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_dragging = true;
  m_dragStart = event->position().toPoint();
  m_scrollStart = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
  viewport()->setCursor(Qt::ClosedHandCursor);
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  const QPoint moved = event->position().toPoint() - m_dragStart;
  // The content follows the pointer: moving right by 30 pixels lowers the scroll value by 30 from
  // where the drag began.
  horizontalScrollBar()->setValue(m_scrollStart.x() - moved.x());
  verticalScrollBar()->setValue(m_scrollStart.y() - moved.y());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_dragging = false;
  viewport()->setCursor(Qt::OpenHandCursor);
}

}  // namespace pictavo

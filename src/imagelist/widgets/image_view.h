#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPoint>

namespace pictavo {

// Shows one image: a frame larger than the view is shrunk to fit, the wheel
// zooms around the pointer (when enabled) and dragging scrolls. Reductions
// are drawn from a smoothly scaled copy, enlargements with smoothing, so the
// picture stays smooth at any zoom.
class ImageView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit ImageView(QWidget* parent = nullptr);

  void SetImage(const QImage& image);
  void Clear();
  const QImage& Image() const { return m_image; }

  void SetBackground(const QColor& color);
  void SetWheelZoom(bool enabled) { m_wheelZoom = enabled; }

  double Zoom() const { return m_zoom; }
  // Sets the zoom keeping the image point under viewPoint where it is.
  void ZoomAt(double zoom, const QPointF& viewPoint);
  // Back to the whole image: shrunk to fit when larger than the view.
  void ZoomToFit();
  // Where the image's top-left corner is drawn in the viewport.
  QPointF ImageOrigin() const;

  static constexpr double kMinZoom = 0.01;
  static constexpr double kMaxZoom = 32.0;
  static constexpr double kWheelStep = 1.25;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QSize ContentSize() const;
  void UpdateScrollRange();
  const QImage& Reduced() const;

  QImage m_image;
  mutable QImage m_reduced;
  mutable double m_reducedZoom = 0;
  QColor m_background = Qt::white;
  double m_zoom = 1.0;
  bool m_fitted = true;
  bool m_wheelZoom = true;
  bool m_dragging = false;
  QPoint m_dragStart;
  QPoint m_scrollStart;
};

}  // namespace pictavo

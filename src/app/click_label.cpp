/*
 * Turns left-button presses and releases on a label into signals; presses and releases of other
 * buttons keep QLabel's handling.
 */
#include "app/click_label.h"

#include <QMouseEvent>

namespace pictavo {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    event->accept();
    Q_EMIT pressed();
    return;
  }
  QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  // clicked fires only when the release lands inside the label, so dragging off it before letting
  // go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    event->accept();
    Q_EMIT clicked();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

}  // namespace pictavo

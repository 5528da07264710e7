#pragma once

#include <QLabel>

namespace pictavo {

// A label that reports a left-button press, for the title strip's links,
// the flag and the move strip.
class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickLabel(QWidget* parent = nullptr) : QLabel(parent) {}

 Q_SIGNALS:
  void pressed();
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace pictavo

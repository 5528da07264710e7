#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QToolButton;

namespace pictavo {

class ClickLabel;

// A borderless window painted from the 100 x 100 frame face in nine pieces,
// with the main window's rounded region, a caption, a 32-pixel strip along
// the top that moves the window, and a close button. The preview windows
// derive from it, give it their size and place their content below the strip.
class FrameWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMoveStripHeight = 32;

  explicit FrameWindow(QWidget* parent = nullptr);

  // The face defaults to the program's frame artwork.
  void SetFace(const QImage& face);
  const QImage& Face() const { return m_face; }

  QLabel* ImageBk = nullptr;
  ClickLabel* LabelMove = nullptr;
  QLabel* LabelCaption = nullptr;
  QToolButton* BtnSysClose = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DrawFrame();
  QImage m_face;
};

}  // namespace pictavo

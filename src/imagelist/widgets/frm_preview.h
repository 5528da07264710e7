#pragma once

#include <QString>
#include <memory>

#include "app/frame_window.h"

class QFont;
class QLabel;
class QPushButton;

namespace pictavo {

class FormShadow;
class ImageView;
struct LanguageSection;

// The image preview window: one frame of one file in a zoomable view, with
// its path, frame index and full pixel size. The frame is read on a worker
// thread; the window shows at once and the picture follows.
class FrmPreview : public FrameWindow {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 634;
  static constexpr int kClientHeight = 452;

  explicit FrmPreview(QWidget* parent = nullptr);
  ~FrmPreview() override;

  // Caption, and the frame to show; a missing file leaves "N/A" lines.
  void Fill(const QString& caption, const QString& path, int frameIndex);
  bool ReadDone() const { return m_readDone; }
  // Shows the window modally; returns once it has been closed.
  void RunModal();

  ImageView* ImageView1 = nullptr;
  QLabel* LabelFile = nullptr;
  QLabel* LabelIndex = nullptr;
  QLabel* LabelSize = nullptr;
  QLabel* LabelFile1 = nullptr;
  QLabel* LabelIndex1 = nullptr;
  QLabel* LabelSize1 = nullptr;
  QPushButton* BtnOk = nullptr;

 Q_SIGNALS:
  void ReadFinished();
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct ReadResult;
  void ShowRead(const ReadResult& result);

  std::unique_ptr<FormShadow> m_shadow;
  bool m_readDone = false;
};

// Opens the preview of frame frameIndex of path with the language section
// "FrmPreview" and the window font applied; returns when it is closed.
void ShowImagePreview(const QString& caption, const QString& path, int frameIndex,
                      const LanguageSection& section, const QFont& font);

}  // namespace pictavo

#pragma once

#include <QImage>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_window.h"
#include "convert/layout_preview.h"
#include "convert/preview_image_cache.h"
#include "convert/widgets/preview_image_loader.h"

class QPushButton;

namespace pictavo {

class FormShadow;
class ImageView;

// One list entry as the layout preview needs it.
struct PreviewEntry {
  std::string Path;
  int Frame = 0;
  int Angle = 0;
};

// What the main window hands the layout preview on every update.
struct LayoutPreviewInput {
  std::vector<PreviewEntry> Entries;  // the first page's entries, in list order
  LayoutPageInput Page;
};

// The modeless window showing the first page's layout. Frames are read once
// each, on a worker, while the window is open; a settings change only lays
// out and draws anew.
class FrmPreviewPDF : public FrameWindow {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 434;
  static constexpr int kClientHeight = 412;

  explicit FrmPreviewPDF(
      PreviewImageLoader::ReadFunction read = PreviewImageLoader::ReadFunction(ReadPreviewImage));
  ~FrmPreviewPDF() override;

  ImageView* ImageView1 = nullptr;
  QPushButton* BtnOk = nullptr;

  void SetCaption(const QString& caption);
  // Lays out the page, asks for frames not read yet and draws what is there.
  void UpdateLayout(const LayoutPreviewInput& input);

  const PreviewLayout& Layout() const { return m_layout; }
  const QImage& Page() const { return m_page; }
  const PreviewImageCache& Cache() const { return m_cache; }
  // Frames asked for and not yet arrived.
  int PendingReads() const { return m_pending; }

 Q_SIGNALS:
  // After each redraw; tests wait on it.
  void PageDrawn();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ImageLoaded(std::shared_ptr<CachedImage> image);
  void Redraw();

  PreviewImageCache m_cache;
  PreviewImageLoader* m_loader = nullptr;
  LayoutPreviewInput m_input;
  PreviewLayout m_layout;
  QImage m_page;
  int m_pending = 0;
  std::unique_ptr<FormShadow> m_shadow;
};

// The page picture with its page number, as the preview shows it.
QImage PreviewPageImage(const PreviewLayout& layout, const PreviewImageCache& cache);

}  // namespace pictavo

/*
 * Shows the first page's layout in a fixed-size window. UpdateLayout stores the input, and Redraw
 * lays out the entries from PreviewImageCache. A frame that is not cached gets a pending slot and
 * a read request to PreviewImageLoader, which answers later through ImageLoaded. ImageLoaded
 * stores the frame and redraws only when the current layout uses it. PreviewPageImage turns the
 * drawn Bitmap into a QImage and paints the page number over it.
 */
#include "convert/widgets/frm_preview_pdf.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cstring>

#include "app/form_shadow.h"
#include "convert/layout_preview_page.h"
#include "imagelist/widgets/image_view.h"

namespace pictavo {

namespace {

// Copies row by row because QImage scanlines are padded to 4-byte boundaries: a 5-pixel row is 15
// bytes of data in a 16-byte scanline.
QImage ToImage(const Bitmap& page) {
  QImage image(page.Width(), page.Height(), QImage::Format_BGR888);
  if (image.isNull()) return {};
  for (int y = 0; y < page.Height(); ++y)
    std::memcpy(image.scanLine(y), page.Row(y), static_cast<size_t>(page.Width()) * 3);
  return image.convertToFormat(QImage::Format_RGB32);
}

// A face with Times-Roman's metrics, as the document's page numbers have.
QFont PageNumberFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("Nimbus Roman"), QStringLiteral("Times New Roman"),
                    QStringLiteral("Times"), QStringLiteral("serif")});
  font.setStyleHint(QFont::Times);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

QImage PreviewPageImage(const PreviewLayout& layout, const PreviewImageCache& cache) {
  Bitmap page;
  DrawPreviewPage(layout, cache, page);
  if (page.IsEmpty()) return {};
  QImage image = ToImage(page);
  if (image.isNull() || !layout.Number.Shown) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(PageNumberFont(layout.Number.FontSize));
  painter.setPen(Qt::black);
  // The top of the size box at Y puts the baseline one size lower, as on the page.
  painter.drawText(QPointF(layout.Number.X, layout.Number.Y + layout.Number.FontSize),
                   QStringLiteral("1"));
  return image;
}

FrmPreviewPDF::FrmPreviewPDF(PreviewImageLoader::ReadFunction read) {
  setObjectName(QStringLiteral("FrmPreviewPDF"));
  // The window deletes itself on close, taking the loader, a child, and its worker with it.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kClientWidth, kClientHeight);

  ImageView1 = new ImageView(this);
  ImageView1->setObjectName(QStringLiteral("ImageView1"));
  ImageView1->setGeometry(10, 38, 414, 334);
  ImageView1->SetBackground(QColor(0x80, 0x80, 0x80));
  ImageView1->SetWheelZoom(false);

  BtnOk = new QPushButton(QStringLiteral("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  // Right-aligned with a 10-pixel margin: 434 - 10 - 80 puts the button at x 344.
  BtnOk->setGeometry(kClientWidth - 10 - 80, 379, 80, 25);
  connect(BtnOk, &QPushButton::clicked, this, &QWidget::close);

  m_loader = new PreviewImageLoader(this, std::move(read));
  connect(m_loader, &PreviewImageLoader::Loaded, this, &FrmPreviewPDF::ImageLoaded);
  m_shadow = FormShadow::CreateFor(this);
}

FrmPreviewPDF::~FrmPreviewPDF() = default;

void FrmPreviewPDF::SetCaption(const QString& caption) {
  LabelCaption->setText(caption);
  setWindowTitle(caption);
}

void FrmPreviewPDF::UpdateLayout(const LayoutPreviewInput& input) {
  m_input = input;
  Redraw();
}

void FrmPreviewPDF::Redraw() {
  // Only the entries that fit the first page of the grid are laid out.
  const int count =
      FirstPageEntryCount(m_input.Page.Grid, static_cast<int>(m_input.Entries.size()));
  std::vector<LayoutEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const PreviewEntry& entry = m_input.Entries[static_cast<size_t>(i)];
    int index = m_cache.Find(entry.Path, entry.Frame);
    // A frame that is not cached gets a pending slot and one read. Later redraws find the slot, so
    // no frame is requested twice while its read is under way.
    if (index < 0) {
      index = m_cache.AddPending(entry.Path, entry.Frame);
      m_loader->Request(entry.Path, entry.Frame);
      ++m_pending;
    }
    const CachedImage& cached = m_cache.At(index);
    // A pending slot lends the layout whatever size it holds until the frame arrives.
    entries.push_back({index, cached.Width, cached.Height, entry.Angle});
  }
  m_layout = ComputePreviewLayout(m_input.Page, entries);
  m_page = PreviewPageImage(m_layout, m_cache);
  ImageView1->SetImage(m_page);
  Q_EMIT PageDrawn();
}

void FrmPreviewPDF::ImageLoaded(std::shared_ptr<CachedImage> image) {
  if (!image) return;
  // Store gives the cache index of the arrived frame, to compare with the indexes the layout cells
  // hold.
  const int index = m_cache.Store(std::move(*image));
  --m_pending;
  // A frame the current layout does not use stays cached for a later layout, without a redraw; one
  // matching cell is enough.
  for (const auto& row : m_layout.Cells) {
    for (const auto& cell : row) {
      if (cell.ImageIndex == index) {
        Redraw();
        return;
      }
    }
  }
}

void FrmPreviewPDF::closeEvent(QCloseEvent* event) {
  m_shadow.reset();
  FrameWindow::closeEvent(event);
}

}  // namespace pictavo

/*
 * Paints the image list as a scrolling grid of fixed cells and loads thumbnails for the rows in
 * view through ThumbnailLoader. Results arrive by queued signal into a hash keyed by source name.
 * Repaint, resize and scroll all go through ScheduleLoading, a 15 ms single-shot timer whose
 * LoadVisible asks for the visible entries still missing. Mouse handling selects through the
 * selection helpers, and turns a press that moves past a threshold into a drag that moves the
 * selected block. A drag that ends outside the viewport edge auto-scrolls.
 * SuspendRepaint/ResumeRepaint nest, and while suspended no painting or loading is scheduled.
 */
#include "imagelist/widgets/thumb_grid.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cstring>

#include "imagelist/thumb_selection.h"
#include "imaging/bitmap.h"

// Q_INIT_RESOURCE must be used outside any namespace, hence this file-level helper.
static void InitImageListArt() { Q_INIT_RESOURCE(imagelist_art); }

namespace pictavo {

namespace {

constexpr int kIconSize = 32;

QColor SelectionQColor() {
  // The low byte of kSelectionColor is red, the next green, the next blue.
  return QColor(kSelectionColor & 0xFF, (kSelectionColor >> 8) & 0xFF,
                (kSelectionColor >> 16) & 0xFF);
}

// Turns a square of the painted image area as the page will show it.
void RotateSquare(QImage& area, const Rect& square, int angle) {
  // A square not wholly inside the area is left unturned.
  const QRect clipped =
      QRect(square.left, square.top, square.Width(), square.Height()).intersected(area.rect());
  if (clipped.width() != square.Width() || clipped.height() != square.Height()) return;
  const int side = square.Width();
  Bitmap work;
  if (!work.Allocate(side, side, PixelFormat::pf24RGB)) return;
  // Bytes go into the 24-bit bitmap in blue, green, red order, and are read back in that order
  // below.
  for (int y = 0; y < side; ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(area.constScanLine(square.top + y));
    uint8_t* dst = work.Row(y);
    for (int x = 0; x < side; ++x) {
      const QRgb c = src[square.left + x];
      dst[3 * x] = static_cast<uint8_t>(qBlue(c));
      dst[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
      dst[3 * x + 2] = static_cast<uint8_t>(qRed(c));
    }
  }
  work.Rotate(angle, 0xFFFFFF);
  // If the rotation changed the bitmap's size, the area keeps its unturned pixels.
  if (work.Width() != side || work.Height() != side) return;
  for (int y = 0; y < side; ++y) {
    auto* dst = reinterpret_cast<QRgb*>(area.scanLine(square.top + y));
    const uint8_t* src = work.Row(y);
    for (int x = 0; x < side; ++x)
      dst[square.left + x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
  }
}

}  // namespace

// m_list starts at the empty member list, so it is never null.
ThumbGrid::ThumbGrid(QWidget* parent) : QAbstractScrollArea(parent), m_list(&m_emptyList) {
  InitImageListArt();
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAcceptDrops(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  m_loadingIcon = QIcon(QStringLiteral(":/imagelist/loading.svg"));
  m_unreadableIcon = QIcon(QStringLiteral(":/imagelist/unreadable.svg"));

  // Single-shot, so many scroll or paint events in a row make one LoadVisible call.
  m_loadTimer.setSingleShot(true);
  m_loadTimer.setInterval(15);
  connect(&m_loadTimer, &QTimer::timeout, this, &ThumbGrid::LoadVisible);
  m_scrollTimer.setInterval(kAutoScrollIntervalMs);
  connect(&m_scrollTimer, &QTimer::timeout, this, &ThumbGrid::AutoScroll);
  // Queued, so OnLoaded runs on the grid's thread even if Loaded is emitted from a worker.
  connect(&m_loader, &ThumbnailLoader::Loaded, this, &ThumbGrid::OnLoaded, Qt::QueuedConnection);
}

ThumbGrid::~ThumbGrid() = default;

void ThumbGrid::SetImageList(ImageList* list) {
  m_list = list ? list : &m_emptyList;
  Repaint();
}

void ThumbGrid::SuspendRepaint() { ++m_suspended; }

void ThumbGrid::ResumeRepaint() {
  // An unmatched resume at zero does nothing; only the call that brings the count to zero
  // repaints.
  if (m_suspended > 0 && --m_suspended == 0) Repaint();
}

void ThumbGrid::Repaint() {
  if (m_suspended > 0) return;
  // Thumbnails whose source name left the list are dropped before laying out again.
  ForgetUnused();
  UpdateScrollRange();
  viewport()->update();
  ScheduleLoading();
}

GridLayout ThumbGrid::Layout() const { return ComputeGridLayout(viewport()->width(), Count()); }

QPoint ThumbGrid::ContentPoint(const QPoint& viewportPoint) const {
  return viewportPoint + QPoint(0, verticalScrollBar()->value());
}

int ThumbGrid::EntryAt(const QPoint& point) const {
  const QPoint p = ContentPoint(point);
  return EntryAtPoint(Layout(), Count(), p.x(), p.y());
}

int ThumbGrid::InsertionIndexAt(const QPoint& point) const {
  const QPoint p = ContentPoint(point);
  return InsertionIndexAtPoint(Layout(), Count(), p.x(), p.y());
}

QRect ThumbGrid::CellRectInView(int index) const {
  const Rect r = CellRect(Layout(), index);
  return QRect(r.left, r.top - verticalScrollBar()->value(), r.Width(), r.Height());
}

void ThumbGrid::ScrollToEntry(int index) {
  if (index < 0 || index >= Count()) return;
  const QRect cell = CellRectInView(index);
  QScrollBar* bar = verticalScrollBar();
  // With the bar at 500 and a cell top at -20, the bar moves to 480 - kThumbSpacing, so the cell
  // lies kThumbSpacing below the view's top. The else branch works the same way for the bottom,
  // using the exclusive bottom (bottom + 1).
  if (cell.top() < kThumbSpacing)
    bar->setValue(bar->value() + cell.top() - kThumbSpacing);
  else if (cell.bottom() >= viewport()->height() - kThumbSpacing)
    bar->setValue(bar->value() + cell.bottom() + 1 + kThumbSpacing - viewport()->height());
}

void ThumbGrid::UpdateScrollRange() {
  const GridLayout layout = Layout();
  QScrollBar* bar = verticalScrollBar();
  // Content 1000 high in a 400 viewport scrolls over 0..600. Content shorter than the view gives
  // 0..0.
  bar->setRange(0, std::max(0, layout.ContentHeight - viewport()->height()));
  bar->setSingleStep(layout.PitchY);
  // Paging moves at least one row even in a viewport lower than a row.
  bar->setPageStep(std::max(layout.PitchY, viewport()->height()));
}

ThumbGrid::ThumbState ThumbGrid::StateOf(int index) const {
  // Entries sharing a SourceName share one thumbnail and one state. A name not yet in the hash
  // counts as still loading.
  const auto it = m_thumbs.constFind(QString::fromStdString(m_list->Item(index).SourceName));
  if (it == m_thumbs.constEnd()) return ThumbState::Loading;
  return it->Unreadable ? ThumbState::Unreadable : ThumbState::Ready;
}

QImage ThumbGrid::ThumbnailOf(int index) const {
  return m_thumbs.value(QString::fromStdString(m_list->Item(index).SourceName)).Image;
}

void ThumbGrid::ReadNow(int index) {
  if (index < 0 || index >= Count()) return;
  const ImageListItem& item = m_list->Item(index);
  m_loader.RequestFirst(
      {QString::fromStdString(item.SourceName), item.FilePath, ParseFrameIndex(item.SourceName)});
}

void ThumbGrid::ScheduleLoading() {
  if (m_suspended == 0 && !m_loadTimer.isActive()) m_loadTimer.start();
}

void ThumbGrid::LoadVisible() {
  if (m_suspended > 0) return;
  const IndexRange range =
      VisibleEntries(Layout(), Count(), verticalScrollBar()->value(), viewport()->height());
  std::vector<ThumbnailRequest> wanted;
  // Only visible entries with no hash entry are asked for; unreadable ones are stored too, so they
  // are not asked for again.
  for (int i = range.First; i <= range.Last; ++i) {
    const ImageListItem& item = m_list->Item(i);
    QString key = QString::fromStdString(item.SourceName);
    if (m_thumbs.contains(key)) continue;
    wanted.push_back({std::move(key), item.FilePath, ParseFrameIndex(item.SourceName)});
  }
  // Also drops what was asked for rows now out of sight.
  if (!m_loader.Request(wanted)) m_loadTimer.start();
}

void ThumbGrid::OnLoaded(const QString& sourceName, const QImage& thumbnail, int frameWidth,
                         int frameHeight) {
  // Once the hash reaches kMaxKeptThumbnails, everything outside the visible rows is let go before
  // the new one is stored.
  if (m_thumbs.size() >= kMaxKeptThumbnails) LetGoOutOfView();
  // A null thumbnail is stored as unreadable, so it shows the unreadable icon instead of loading
  // forever.
  m_thumbs.insert(sourceName, Thumb{thumbnail, thumbnail.isNull()});
  int lowest = -1;
  // Zero or negative sizes carry no frame size, and only the thumbnail is stored.
  if (frameWidth > 0 && frameHeight > 0) {
    const std::string key = sourceName.toStdString();
    for (int i = 0; i < Count(); ++i) {
      ImageListItem& item = m_list->Item(i);
      if (item.SourceName != key) continue;
      // lowest is the first index whose size really changed. Every entry with the name is updated,
      // but the signal is sent only when something differed.
      if ((item.FrameWidth != frameWidth || item.FrameHeight != frameHeight) && lowest < 0)
        lowest = i;
      item.FrameWidth = frameWidth;
      item.FrameHeight = frameHeight;
    }
  }
  if (m_suspended == 0) viewport()->update();
  if (lowest >= 0) Q_EMIT FrameSizesChanged(lowest);
}

void ThumbGrid::ForgetUnused() {
  // Empty hash: nothing to compare, which skips building the name set.
  if (m_thumbs.isEmpty()) return;
  QSet<QString> used;
  used.reserve(Count());
  for (const auto& item : m_list->Items()) used.insert(QString::fromStdString(item.SourceName));
  for (auto it = m_thumbs.begin(); it != m_thumbs.end();)
    it = used.contains(it.key()) ? std::next(it) : m_thumbs.erase(it);
}

void ThumbGrid::LetGoOutOfView() {
  const IndexRange range =
      VisibleEntries(Layout(), Count(), verticalScrollBar()->value(), viewport()->height());
  QSet<QString> shown;
  for (int i = range.First; i <= range.Last; ++i)
    shown.insert(QString::fromStdString(m_list->Item(i).SourceName));
  for (auto it = m_thumbs.begin(); it != m_thumbs.end();)
    it = shown.contains(it.key()) ? std::next(it) : m_thumbs.erase(it);
}

void ThumbGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
  ScheduleLoading();
}

void ThumbGrid::scrollContentsBy(int, int) {
  viewport()->update();
  ScheduleLoading();
}

void ThumbGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  const int top = verticalScrollBar()->value();
  const GridLayout layout = Layout();
  const IndexRange range = VisibleEntries(layout, Count(), top, viewport()->height());
  // Set when any visible cell is still loading, so loading is scheduled again after painting.
  bool missing = false;
  for (int i = range.First; i <= range.Last; ++i) {
    const Rect cell = CellRect(layout, i);
    PaintCell(painter, i, QPoint(cell.left, cell.top - top));
    missing = missing || StateOf(i) == ThumbState::Loading;
  }
  if (m_dragging && m_dropAccepted) {
    // Where the block will land: a bar in front of the cell at the index.
    const bool atEnd = m_dropIndex >= Count();
    const Rect cell = CellRect(layout, atEnd ? Count() - 1 : m_dropIndex);
    // An insertion after the last entry puts the bar 2 pixels past that cell's right edge, while
    // any other index puts it 4 pixels before its cell.
    const int x = atEnd ? cell.right + 2 : cell.left - 4;
    painter.fillRect(QRect(x, cell.top - top, 2, kThumbHeight), SelectionQColor());
  }
  if (missing) ScheduleLoading();
}

QImage ThumbGrid::RenderCell(int index) const {
  QImage cell(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
  cell.fill(Qt::white);
  QPainter painter(&cell);
  PaintCell(painter, index, QPoint(0, 0));
  return cell;
}

void ThumbGrid::PaintCell(QPainter& painter, int index, const QPoint& topLeft) const {
  const ImageListItem& item = m_list->Item(index);
  // The order matters: both outlines and the caption go onto the painter before the image area,
  // and the area is then drawn clipped so it does not cover them.
  if (item.Selected) {
    // The grid's own 3-pixel border, outside the cell.
    const QColor blue = SelectionQColor();
    const QRect outer(topLeft.x() - kSelectionWidth, topLeft.y() - kSelectionWidth,
                      kThumbWidth + 2 * kSelectionWidth, kThumbHeight + 2 * kSelectionWidth);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), kSelectionWidth), blue);
    painter.fillRect(
        QRect(outer.left(), outer.bottom() - kSelectionWidth + 1, outer.width(), kSelectionWidth),
        blue);
    painter.fillRect(QRect(outer.left(), outer.top(), kSelectionWidth, outer.height()), blue);
    painter.fillRect(
        QRect(outer.right() - kSelectionWidth + 1, outer.top(), kSelectionWidth, outer.height()),
        blue);
  }
  Rect imageRect{0, 0, kThumbWidth, kThumbHeight};
  // Draws the caption and changes imageRect to where the thumbnail goes inside the cell.
  ThumbGridBeforeImageDrawEx(index, painter, topLeft, imageRect);

  // Only the image part of the cell, above the caption band, is built off-screen so it can be
  // rotated as one picture.
  QImage area(kThumbWidth, kThumbImageSize, QImage::Format_RGB32);
  area.fill(Qt::white);
  {
    QPainter areaPainter(&area);
    const auto found = m_thumbs.constFind(QString::fromStdString(item.SourceName));
    if (found != m_thumbs.constEnd() && !found->Unreadable) {
      areaPainter.setRenderHint(QPainter::SmoothPixmapTransform);
      const QRect target(imageRect.left, imageRect.top, imageRect.Width(), imageRect.Height());
      areaPainter.drawImage(target, found->Image);
      // The painter must end before ThumbGridImageDraw2 changes the area's pixels directly.
      areaPainter.end();
      ThumbGridImageDraw2(index, area, imageRect);
    } else {
      const QIcon& icon = found == m_thumbs.constEnd() ? m_loadingIcon : m_unreadableIcon;
      // The icon is centred: with a width of 80, x is (80 - 32) / 2 = 24.
      const int at = (kThumbWidth - kIconSize) / 2;
      icon.paint(&areaPainter, QRect(at, (kThumbImageSize - kIconSize) / 2, kIconSize, kIconSize));
    }
  }
  // The selection outline reaches a pixel into the image area: keep it.
  if (item.Selected) {
    painter.save();
    // The 2-pixel outline covers x - 1 and x, so the area starts at x + 1 to leave its inner pixel
    // showing.
    painter.setClipRect(
        QRect(topLeft.x() + 1, topLeft.y() + 1, kThumbWidth - 1, kThumbImageSize - 1));
    painter.drawImage(topLeft, area);
    painter.restore();
  } else {
    painter.drawImage(topLeft, area);
  }
}

void ThumbGrid::ThumbGridBeforeImageDrawEx(int index, QPainter& painter, const QPoint& cell,
                                           Rect& imageRect) const {
  const ImageListItem& item = m_list->Item(index);
  const int x = cell.x(), y = cell.y();
  if (item.Selected) {
    // A 2-pixel outline from (x - 1, y - 1) to (x + 82, y + 102), exclusive.
    const QColor blue = SelectionQColor();
    const int left = x - 1, top = y - 1, right = x + kThumbWidth + 2, bottom = y + kThumbHeight + 2;
    painter.fillRect(QRect(left, top, right - left, 2), blue);
    painter.fillRect(QRect(left, bottom - 2, right - left, 2), blue);
    painter.fillRect(QRect(left, top, 2, bottom - top), blue);
    painter.fillRect(QRect(right - 2, top, 2, bottom - top), blue);
  }
  painter.setFont(font());
  painter.setPen(Qt::black);
  // A 16-pixel text band ending 2 pixels above the cell's bottom. Captions too wide for it end in
  // an ellipsis.
  const QRect band(x + 2, y + kThumbHeight - 18, kThumbWidth - 4, 16);
  const QString caption = QString::fromStdString(ThumbCaption(item));
  const QString shown = painter.fontMetrics().elidedText(caption, Qt::ElideRight, band.width());
  painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);

  // Loading and unreadable entries keep the whole area above the caption, where the icon is
  // centred. Ready ones get a rectangle sized from the thumbnail's own dimensions.
  imageRect.bottom -= kCaptionBand;
  const auto found = m_thumbs.constFind(QString::fromStdString(item.SourceName));
  if (found != m_thumbs.constEnd() && !found->Unreadable)
    imageRect = ThumbnailImageRect(found->Image.width(), found->Image.height());
}

void ThumbGrid::ThumbGridImageDraw2(int index, QImage& imageArea, const Rect& imageRect) const {
  const int angle = m_list->Item(index).Angle();
  // Unrotated entries skip the copy into a bitmap and back.
  if (angle == 0) return;
  RotateSquare(imageArea, RotationSquare(imageRect), angle);
}

void ThumbGrid::ThumbGridMouseMove(const QPoint& point) {
  const int entry = EntryAt(point);
  // Off any entry the tooltip is cleared.
  viewport()->setToolTip(entry >= 0 ? QString::fromStdString(m_list->Item(entry).FilePath)
                                    : QString());
}

void ThumbGrid::ThumbGridMouseDown(QMouseEvent* event) {
  const int entry = EntryAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // entry may be -1 when the click is between cells; the selection helpers receive it as it is.
    LeftClickSelect(*m_list, entry, mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    viewport()->update();
    Q_EMIT SelectionChanged();
    m_pressed = true;
    // Kept to measure the drag threshold against.
    m_pressPos = event->position().toPoint();
  } else if (event->button() == Qt::RightButton) {
    RightClickSelect(*m_list, entry);
    viewport()->update();
    Q_EMIT SelectionChanged();
    // The selection is updated before the menu is asked for, so the menu sees the clicked entry
    // selected.
    Q_EMIT ContextMenuRequested(event->globalPosition().toPoint());
  }
}

void ThumbGrid::ThumbGridDragOver(const QPoint& point) {
  m_dragPos = point;
  m_dropIndex = InsertionIndexAt(point);
  // The bar is painted only while this is true; the cursor also shows whether dropping is allowed.
  m_dropAccepted = CanDropSelectionAt(*m_list, m_dropIndex);
  viewport()->setCursor(m_dropAccepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
  viewport()->update();
}

void ThumbGrid::ThumbGridDragDrop(const QPoint& point) {
  const int index = InsertionIndexAt(point);
  // Checked again, since the list may have changed since the last drag-over.
  if (!CanDropSelectionAt(*m_list, index)) return;
  m_list->MoveSelectedTo(index);
  viewport()->update();
  Q_EMIT EntriesMoved();
}

void ThumbGrid::ThumbGridEndDrag() {
  // Clears every piece of drag state; release and Escape both end here.
  m_dragging = false;
  m_pressed = false;
  m_dropAccepted = false;
  m_dropIndex = -1;
  m_scrollTimer.stop();
  viewport()->unsetCursor();
  viewport()->update();
}

void ThumbGrid::AutoScroll() {
  if (!m_dragging) return;
  // Only while the pointer is horizontally inside the viewport; AutoScrollDirection picks up, down
  // or none from its height.
  if (m_dragPos.x() < 0 || m_dragPos.x() >= viewport()->width()) return;
  const int direction = AutoScrollDirection(m_dragPos.y(), viewport()->height());
  if (direction == 0) return;
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + direction * Layout().PitchY);
  // The content moved under a still pointer, so the drop target is worked out again.
  ThumbGridDragOver(m_dragPos);
}

void ThumbGrid::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // Presses during a drag, such as a second button, are ignored.
  if (m_dragging) return;
  ThumbGridMouseDown(event);
}

void ThumbGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  ThumbGridMouseMove(point);
  if (!m_pressed || !(event->buttons() & Qt::LeftButton)) return;
  if (!m_dragging) {
    const QPoint moved = point - m_pressPos;
    // Below kDragThreshold in both axes it stays a click; reaching it in either axis starts the
    // drag and the scroll timer.
    if (std::abs(moved.x()) < kDragThreshold && std::abs(moved.y()) < kDragThreshold) return;
    m_dragging = true;
    m_scrollTimer.start();
  }
  ThumbGridDragOver(point);
}

void ThumbGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_dragging) {
    // The drop target is recomputed at the release point before the drop is tried.
    ThumbGridDragOver(event->position().toPoint());
    if (m_dropAccepted) ThumbGridDragDrop(event->position().toPoint());
    ThumbGridEndDrag();
  }
  m_pressed = false;
}

void ThumbGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // Selects as a press would before asking for the preview.
  mousePressEvent(event);
  if (event->button() == Qt::LeftButton) Q_EMIT PreviewRequested();
}

void ThumbGrid::MoveCurrentBy(int step) {
  if (Count() == 0) return;
  // With no current entry, any step goes to entry 0. Otherwise the target is clamped: from 5 with
  // step -4 it is 1, and Home's -Count() always reaches 0.
  const int from = m_list->Current() >= 0 ? m_list->Current() : 0;
  const int to = m_list->Current() >= 0 ? std::clamp(from + step, 0, Count() - 1) : 0;
  // The list receives the single target index as one batch.
  m_list->BeginBatch();
  m_list->AddToBatch(to);
  m_list->EndBatch();
  ScrollToEntry(to);
  viewport()->update();
  Q_EMIT SelectionChanged();
}

void ThumbGrid::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  switch (event->key()) {
    case Qt::Key_Delete:
      Q_EMIT DeleteKeyPressed();
      return;
    case Qt::Key_Insert:
      Q_EMIT InsertKeyPressed();
      return;
    case Qt::Key_A:
      // Only Alt+A selects all; Ctrl+A goes to the base class.
      if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) {
        Q_EMIT SelectAllKeyPressed();
        return;
      }
      break;
    case Qt::Key_Escape:
      if (m_dragging) {
        ThumbGridEndDrag();
        return;
      }
      break;
    case Qt::Key_Left:
      MoveCurrentBy(-1);
      return;
    case Qt::Key_Right:
      MoveCurrentBy(1);
      return;
    case Qt::Key_Up:
      MoveCurrentBy(-Layout().Columns);
      return;
    case Qt::Key_Down:
      MoveCurrentBy(Layout().Columns);
      return;
    case Qt::Key_Home:
      MoveCurrentBy(-Count());
      return;
    case Qt::Key_End:
      MoveCurrentBy(Count());
      return;
    default:
      break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void ThumbGrid::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat is skipped, so holding Ctrl+V sends one paste.
  if (event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier) &&
      !event->isAutoRepeat()) {
    Q_EMIT PasteKeyReleased();
    return;
  }
  QAbstractScrollArea::keyReleaseEvent(event);
}

void ThumbGrid::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ThumbGrid::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ThumbGrid::dropEvent(QDropEvent* event) {
  QStringList paths;
  // Only local files are passed on; the drop is accepted even when none were local.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  if (!paths.isEmpty()) Q_EMIT FilesDropped(paths);
}

}  // namespace pictavo

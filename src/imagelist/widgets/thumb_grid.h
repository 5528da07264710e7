#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QTimer>

#include "imagelist/image_list.h"
#include "imagelist/thumb_layout.h"
#include "imagelist/widgets/thumbnail_loader.h"

namespace pictavo {

// The thumbnail grid over the image list: cells of 80 x 100 (image over
// caption), columns following the width, thumbnails read on demand by worker
// threads. It selects on clicks, reorders by dragging and reports the
// gestures that start list commands through its signals; the commands
// themselves belong to the window.
class ThumbGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class ThumbState { Loading, Ready, Unreadable };

  explicit ThumbGrid(QWidget* parent = nullptr);
  ~ThumbGrid() override;

  // The list shown; not owned, must outlive the grid.
  void SetImageList(ImageList* list);
  ImageList& List() const { return *m_list; }
  int Count() const { return m_list ? m_list->Count() : 0; }

  // Nested; the outermost resume repaints.
  void SuspendRepaint();
  void ResumeRepaint();
  bool RepaintSuspended() const { return m_suspended > 0; }
  // After the list changed: lays out again and paints.
  void Repaint();

  // Points are in viewport coordinates.
  int EntryAt(const QPoint& point) const;
  int InsertionIndexAt(const QPoint& point) const;
  QRect CellRectInView(int index) const;
  void ScrollToEntry(int index);

  ThumbState StateOf(int index) const;
  QImage ThumbnailOf(int index) const;
  // Reads entry i ahead of the others; FrameSizesChanged follows.
  void ReadNow(int index);
  ThumbnailLoader& Loader() { return m_loader; }

  bool IsDragging() const { return m_dragging; }
  bool DropAccepted() const { return m_dropAccepted; }

  // Thumbnails kept at most; beyond it those out of view are let go.
  static constexpr int kMaxKeptThumbnails = 4000;

  // One cell as the grid paints it, 80 x 100 on white, for checks.
  QImage RenderCell(int index) const;

 Q_SIGNALS:
  void ContextMenuRequested(const QPoint& globalPos);
  void DeleteKeyPressed();
  void InsertKeyPressed();
  void SelectAllKeyPressed();
  void PasteKeyReleased();
  void PreviewRequested();
  // The selected block was dropped elsewhere in the list.
  void EntriesMoved();
  // Local files dropped from outside, as they came.
  void FilesDropped(const QStringList& paths);
  // Frame sizes learnt by reads; lowest is the first entry that changed.
  void FrameSizesChanged(int lowest);
  void SelectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Thumb {
    QImage Image;
    bool Unreadable = false;
  };

  GridLayout Layout() const;
  QPoint ContentPoint(const QPoint& viewportPoint) const;
  void UpdateScrollRange();
  void PaintCell(QPainter& painter, int index, const QPoint& topLeft) const;
  void ThumbGridBeforeImageDrawEx(int index, QPainter& painter, const QPoint& cell,
                                  Rect& imageRect) const;
  void ThumbGridImageDraw2(int index, QImage& imageArea, const Rect& imageRect) const;
  void ThumbGridMouseMove(const QPoint& point);
  void ThumbGridMouseDown(QMouseEvent* event);
  void ThumbGridDragOver(const QPoint& point);
  void ThumbGridDragDrop(const QPoint& point);
  void ThumbGridEndDrag();
  void AutoScroll();
  void MoveCurrentBy(int step);
  void ScheduleLoading();
  void LoadVisible();
  void OnLoaded(const QString& sourceName, const QImage& thumbnail, int frameWidth,
                int frameHeight);
  void ForgetUnused();
  void LetGoOutOfView();

  ImageList* m_list = nullptr;
  ImageList m_emptyList;
  int m_suspended = 0;
  QHash<QString, Thumb> m_thumbs;
  ThumbnailLoader m_loader;
  QTimer m_loadTimer;
  QTimer m_scrollTimer;
  QIcon m_loadingIcon;
  QIcon m_unreadableIcon;

  bool m_pressed = false;
  bool m_dragging = false;
  bool m_dropAccepted = false;
  int m_dropIndex = -1;
  QPoint m_pressPos;
  QPoint m_dragPos;
};

}  // namespace pictavo

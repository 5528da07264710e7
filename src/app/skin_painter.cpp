/*
 * Draws a window skin: PaintSkin has NinePieces cut the face image into pieces, and PaintPieces
 * copies or stretches each onto the canvas. SkinWindowRegion gives the rounded shape the window is
 * clipped to.
 */
#include "app/skin_painter.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

#include "app/skin_pieces.h"

namespace pictavo {

namespace {

QRect ToQRect(const SkinRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

void PaintSkin(QImage& canvas, const QImage& face) {
  PaintPieces(canvas, face,
              NinePieces(canvas.width(), canvas.height(), face.width(), face.height()));
}

void PaintPieces(QImage& canvas, const QImage& face, const std::vector<SkinPiece>& pieces) {
  if (canvas.isNull() || face.isNull()) return;
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  for (const SkinPiece& piece : pieces) {
    // Pieces with no area are skipped, such as the top middle one on a canvas 285 or less wide.
    if (piece.Dest.Width() <= 0 || piece.Dest.Height() <= 0) continue;
    if (piece.Copied) {
      painter.drawImage(ToQRect(piece.Dest), face, ToQRect(piece.Source));
      continue;
    }
    // A stretched piece is scaled in two steps: its source to a WorkWidth x WorkHeight image, then
    // that image to Dest.
    QImage work(piece.WorkWidth, piece.WorkHeight, QImage::Format_RGB32);
    {
      QPainter workPainter(&work);
      workPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      workPainter.drawImage(work.rect(), face, ToQRect(piece.Source));
    }
    painter.drawImage(ToQRect(piece.Dest), work, work.rect());
  }
}

QRegion SkinWindowRegion(int width, int height) {
  // Painted without smoothing so the mask has the same hard corner pixels on
  // every platform.
  QBitmap mask(width, height);
  // color0 marks every pixel as outside until the path fills the shape.
  mask.fill(Qt::color0);
  QPainter painter(&mask);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::color1);
  QPainterPath path;
  path.addRoundedRect(QRectF(1, 1, width - 1, height - 1), 4.5, 4.5);
  painter.drawPath(path);
  painter.end();
  return QRegion(mask);
}

}  // namespace pictavo

#pragma once

#include <QImage>
#include <QRegion>
#include <vector>

#include "app/skin_pieces.h"

namespace pictavo {

// Draws the nine pieces of face onto canvas (nearest-pixel stretching, as
// the face's hard edges want).
void PaintSkin(QImage& canvas, const QImage& face);

// Draws a pieces list of face onto canvas.
void PaintPieces(QImage& canvas, const QImage& face, const std::vector<SkinPiece>& pieces);

// The window's visible region: (1, 1) to (width, height) with 9 x 9
// elliptic corners, so the outermost left column and top row are cut off.
QRegion SkinWindowRegion(int width, int height);

}  // namespace pictavo

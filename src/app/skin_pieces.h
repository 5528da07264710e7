#pragma once

#include <vector>

namespace pictavo {

// Edges are left, top, right, bottom; right and bottom are exclusive.
struct SkinRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const SkinRect& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
};

// One piece of the nine-piece skin. A copied piece goes 1:1; a stretched one
// is first stretched into a work bitmap of WorkWidth x WorkHeight, which is
// then stretched into Dest.
struct SkinPiece {
  SkinRect Source;
  SkinRect Dest;
  bool Copied = true;
  int WorkWidth = 0;
  int WorkHeight = 0;
};

// The nine pieces of a w x h face drawn onto a W x H window, in drawing order.
std::vector<SkinPiece> NinePieces(int windowWidth, int windowHeight, int faceWidth, int faceHeight);

// The nine pieces of the 100 x 100 frame face drawn onto a c x b preview
// window; stretched pieces go straight into place.
std::vector<SkinPiece> FramePieces(int windowWidth, int windowHeight);

}  // namespace pictavo

/*
 * Computes the piece lists that lay a skin image over a window of any size: corners are copied at
 * their own size, while edges and centre are stretched. Each piece pairs a source rectangle in the
 * face image with a destination on the canvas.
 */
#include "app/skin_pieces.h"

namespace pictavo {

// W and H size the canvas, w and h the face. With W 500 and H 400 the top middle runs from 265 to
// 480, so its 15-wide source is first widened to 60, then to 215. The side edges fill 130 to 370
// from a 40-high source.
std::vector<SkinPiece> NinePieces(int W, int H, int w, int h) {
  // The top band is 130 high and holds the logo; the edges are 20 wide and
  // the bottom band 30 high.
  auto copied = [](SkinRect source, SkinRect dest) { return SkinPiece{source, dest, true, 0, 0}; };
  auto stretched = [](SkinRect source, SkinRect dest, int workWidth, int workHeight) {
    return SkinPiece{source, dest, false, workWidth, workHeight};
  };
  return {
      copied({0, 0, 265, 130}, {0, 0, 265, 130}),
      copied({w - 20, 0, w, 130}, {W - 20, 0, W, 130}),
      stretched({266, 0, 281, 130}, {265, 0, W - 20, 130}, 60, 130),
      copied({0, h - 30, 20, h}, {0, H - 30, 20, H}),
      copied({w - 20, h - 30, w, h}, {W - 20, H - 30, W, H}),
      stretched({0, 130, 20, 170}, {0, 130, 20, H - 30}, 20, 40),
      stretched({w - 20, 130, w, 170}, {W - 20, 130, W, H - 30}, 20, 40),
      stretched({20, h - 30, w - 20, h}, {20, H - 30, W - 20, H}, w - 40, 30),
      stretched({20, 130, w - 20, h - 30}, {20, 130, W - 20, H - 30}, w - 40, 40),
  };
}

// c and b are the canvas width and height, and the sources lie within a 100 x 100 face with a
// 40-high top row and 20-wide sides and bottom. The work size equals the source size, so only the
// second step stretches.
std::vector<SkinPiece> FramePieces(int c, int b) {
  auto copied = [](SkinRect source, SkinRect dest) { return SkinPiece{source, dest, true, 0, 0}; };
  auto stretched = [](SkinRect source, SkinRect dest) {
    return SkinPiece{source, dest, false, source.Width(), source.Height()};
  };
  return {
      copied({0, 0, 40, 40}, {0, 0, 40, 40}),
      copied({60, 0, 100, 40}, {c - 40, 0, c, 40}),
      stretched({41, 0, 61, 40}, {40, 0, c - 40, 40}),
      copied({0, 80, 20, 100}, {0, b - 20, 20, b}),
      copied({80, 80, 100, 100}, {c - 20, b - 20, c, b}),
      stretched({0, 40, 20, 80}, {0, 40, 20, b - 20}),
      stretched({80, 40, 100, 80}, {c - 20, 40, c, b - 20}),
      stretched({20, 80, 80, 100}, {20, b - 20, c - 20, b}),
      stretched({20, 40, 80, 80}, {20, 40, c - 20, b - 20}),
  };
}

}  // namespace pictavo

/*
 * Builds a window's drop-shadow halo. The window's silhouette is painted at full strength into one
 * gray plane with a kShadowBorder margin, spread by three in-place diagonal blur passes at
 * distances 1, 2 and 3, then set back to 0 so the area under the window stays transparent. The
 * plane becomes each pixel's alpha byte, and Colour premultiplies the chosen colour by it through
 * a 256 x 256 table that is built once and shared with MulDiv255. RecolourShadowHalo reruns only
 * that last step on the stored alpha.
 */
#include "imaging/shadow_halo.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace pictavo {

namespace {

using MulDivTable = std::array<uint8_t, 256 * 256>;

const MulDivTable& MulDivTableOnce() {
  // Built on first use; a function-local static is initialised once even when several threads call
  // in. Entry i * 256 + j holds i * j / 255, so 200 and 128 give 25600 / 255 = 100.
  static const MulDivTable table = [] {
    MulDivTable t{};
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j)
        t[static_cast<size_t>(i * 256 + j)] = static_cast<uint8_t>(i * j / 255);
    return t;
  }();
  return table;
}

void Colour(ShadowHalo& halo, uint32_t colour) {
  const MulDivTable& table = MulDivTableOnce();
  // Red is the low byte of 0x00BBGGRR. Each channel times 256 picks a table row, and alpha picks
  // the column within it.
  const size_t red = (colour & 0xFF) * 256;
  const size_t green = ((colour >> 8) & 0xFF) * 256;
  const size_t blue = ((colour >> 16) & 0xFF) * 256;
  // Bytes are written in blue, green, red order. A trailing group of fewer than four bytes is left
  // untouched.
  for (size_t at = 0; at + 3 < halo.Pixels.size(); at += 4) {
    const uint8_t alpha = halo.Pixels[at + 3];
    halo.Pixels[at] = table[blue + alpha];
    halo.Pixels[at + 1] = table[green + alpha];
    halo.Pixels[at + 2] = table[red + alpha];
  }
}

}  // namespace

uint8_t MulDiv255(uint8_t i, uint8_t j) {
  return MulDivTableOnce()[static_cast<size_t>(i) * 256 + j];
}

void BlurPassInPlace(std::vector<uint8_t>& plane, int width, int height, int d) {
  if (width <= 0 || height <= 0 || plane.size() < static_cast<size_t>(width) * height) return;
  auto at = [&](int x, int y) -> unsigned {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return plane[static_cast<size_t>(y) * width + x];
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned sum =
          at(x - d, y - d) + at(x + d, y - d) + at(x - d, y + d) + at(x + d, y + d);
      plane[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(sum / 4);
    }
  }
}

ShadowHalo BuildShadowHalo(int formWidth, int formHeight, const std::vector<uint8_t>& shape,
                           uint32_t colour) {
  ShadowHalo halo;
  if (formWidth <= 0 || formHeight <= 0) return halo;
  // A shape too small for the window counts as absent, so the whole rectangle is inside.
  const bool hasShape = shape.size() >= static_cast<size_t>(formWidth) * formHeight;
  const int width = formWidth + 2 * kShadowBorder;
  const int height = formHeight + 2 * kShadowBorder;
  auto inside = [&](int x, int y) {
    return !hasShape || shape[static_cast<size_t>(y) * formWidth + x] != 0;
  };

  // The picture's blue, green and red stay equal until it is coloured, so
  // one gray plane carries them.
  std::vector<uint8_t> plane(static_cast<size_t>(width) * height, 0);
  auto setSilhouette = [&](uint8_t value) {
    for (int y = 0; y < formHeight; ++y) {
      uint8_t* row = &plane[static_cast<size_t>(y + kShadowBorder) * width + kShadowBorder];
      for (int x = 0; x < formWidth; ++x)
        if (inside(x, y)) row[x] = value;
    }
  };
  setSilhouette(255);
  for (int d = 1; d <= 3; ++d) BlurPassInPlace(plane, width, height, d);
  setSilhouette(0);

  halo.Width = width;
  halo.Height = height;
  halo.Pixels.resize(plane.size() * 4);
  for (size_t i = 0; i < plane.size(); ++i) halo.Pixels[i * 4 + 3] = plane[i];
  Colour(halo, colour);
  return halo;
}

void RecolourShadowHalo(ShadowHalo& halo, uint32_t colour) { Colour(halo, colour); }

}  // namespace pictavo

/*
 * Works out the pixel size for drawing a picture of width x height: the scale that fits the hint
 * box (or 1 without one) is lowered until the area is within maxPixels and each side within
 * maxSide. Bad sizes or limits give a zero size.
 */
#include "imaging/readers/drawing_size.h"

#include <algorithm>
#include <cmath>

namespace pictavo {

DrawingSize DrawingSizeFor(double width, double height, int hintWidth, int hintHeight,
                           uint64_t maxPixels, int maxSide) {
  if (!std::isfinite(width) || !std::isfinite(height) || width < 0.5 || height < 0.5 ||
      maxPixels == 0 || maxSide < 1)
    return {};
  double scale = 1;
  if (hintWidth > 0 && hintHeight > 0) scale = std::min(hintWidth / width, hintHeight / height);
  const double limit = std::sqrt(static_cast<double>(maxPixels) / (width * height));
  scale = std::min({scale, limit, maxSide / width, maxSide / height});
  // Rounding must not take a capped size back over its cap.
  const auto side = [&](double length) {
    return std::clamp(static_cast<int>(std::floor(length * scale + 0.5)), 1, maxSide);
  };
  DrawingSize size{side(width), side(height), scale};
  // Rounding can still push the area over maxPixels. For example, a 3.6 x 3.6 drawing with
  // maxPixels 13 rounds to 4 x 4 = 16, and the loop then trims it to 3 x 4 = 12.
  while (static_cast<uint64_t>(size.Width) * static_cast<uint64_t>(size.Height) > maxPixels) {
    if (size.Width >= size.Height && size.Width > 1)
      --size.Width;
    else if (size.Height > 1)
      --size.Height;
    else
      return {};
  }
  return size;
}

}  // namespace pictavo

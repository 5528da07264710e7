#pragma once

// The pixel size at which a drawing without pixels of its own (a metafile)
// is rendered.

#include <cstdint>

namespace pictavo {

struct DrawingSize {
  int Width = 0;
  int Height = 0;
  double Scale = 0;  // of the drawing's own size; 0 when it cannot be drawn
};

// A drawing whose own size is width x height pixels is drawn to fill the
// hint box with its proportions kept, or at its own size without a hint,
// and never beyond maxPixels or maxSide on a side.
DrawingSize DrawingSizeFor(double width, double height, int hintWidth, int hintHeight,
                           uint64_t maxPixels, int maxSide);

}  // namespace pictavo

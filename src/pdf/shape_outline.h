#pragma once

#include <cstdint>
#include <vector>

#include "pdf/pdf_builder.h"

namespace pictavo {

// Outline shapes fitted to a box (left, top, width, height in whole points,
// top-down). The outline ends on its first point, so an unfilled shape is
// drawn closed. Kinds and the extra parameter:
//   1 rectangle
//   2 rounded rectangle   extra = corner radius in points (0: 1/6 of the shorter side)
//   3 isosceles triangle  apex at the top centre
//   4 right triangle      right angle at the bottom left
//   5 diamond             corners at the edge midpoints
//   6 regular polygon     extra = number of corners, 3..100 (0: 6), first corner at the top
//   7 star                extra = number of points, 3..100 (0: 5), inner radius 0.4
//   8 arrow               pointing right; extra = shaft thickness in percent of the height
//                         (0: 40)
// Throws Error for an unknown kind, a bad extra value, or an outline of more
// than maxPoints points.
std::vector<PdfIntPoint> GenerateShapeOutline(uint8_t kind, int32_t extra, int32_t left,
                                              int32_t top, int32_t width, int32_t height,
                                              size_t maxPoints);

}  // namespace pictavo

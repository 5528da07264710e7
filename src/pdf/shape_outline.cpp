/*
 * Builds the outline of a preset shape as integer points fitted to a box, in top-down coordinates
 * where y grows downward. GenerateShapeOutline picks the points by kind and checks the extra
 * parameter for kinds 2, 6, 7 and 8. It then appends the first point again to close the outline
 * and throws if the total exceeds maxPoints. Curved and radial shapes place their points with sine
 * for x and minus cosine for y, so angle 0 is straight up and angles grow clockwise on the page.
 * Every computed coordinate is rounded to the nearest integer.
 */
#include "pdf/shape_outline.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"

namespace pictavo {

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t Round(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

// Points on an ellipse around (cx, cy), starting at the top and turning
// clockwise on the page.
void AddRing(std::vector<PdfIntPoint>& out, double cx, double cy, double rx, double ry, int count,
             double startAngle) {
  for (int i = 0; i < count; ++i) {
    const double a = startAngle + 2 * kPi * i / count;
    // At a = 0 the point is (cx, cy - ry), the top. At a = π/2 it is (cx + rx, cy), the right
    // side, so the points run clockwise on a page where y grows downward.
    out.push_back({Round(cx + rx * std::sin(a)), Round(cy - ry * std::cos(a))});
  }
}

}  // namespace

std::vector<PdfIntPoint> GenerateShapeOutline(uint8_t kind, int32_t extra, int32_t left,
                                              int32_t top, int32_t width, int32_t height,
                                              size_t maxPoints) {
  const int32_t right = left + width;
  const int32_t bottom = top + height;
  const double cx = left + width / 2.0;
  const double cy = top + height / 2.0;
  std::vector<PdfIntPoint> out;
  switch (kind) {
    case 1:
      out = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
      break;
    case 2: {
      const double shorter = std::min(std::abs(width), std::abs(height));
      // A positive extra is the radius, 0 picks a sixth of the shorter side, and a negative value
      // throws on the next line. The radius is then capped at half the shorter side so the arcs of
      // neighbouring corners cannot overlap. For example, a 120×60 box gives 10 for extra 0 and 30
      // for extra 50.
      double radius = extra > 0 ? extra : shorter / 6.0;
      if (extra < 0) throw Error("Invalid corner radius.");
      radius = std::min(radius, shorter / 2.0);
      // Each corner adds steps + 1 = 9 points. Four corners give 36 points, or 37 with the closing
      // point.
      const int steps = 8;  // per quarter circle
      // Each row holds a corner's arc centre and its start angle. The order top-right,
      // bottom-right, bottom-left, top-left keeps the whole outline clockwise, and each arc sweeps
      // a quarter turn.
      const double corners[4][3] = {{right - radius, top + radius, 0},
                                    {right - radius, bottom - radius, 0.5 * kPi},
                                    {left + radius, bottom - radius, kPi},
                                    {left + radius, top + radius, 1.5 * kPi}};
      for (const auto& c : corners) {
        for (int i = 0; i <= steps; ++i) {
          const double a = c[2] + 0.5 * kPi * i / steps;
          out.push_back({Round(c[0] + radius * std::sin(a)), Round(c[1] - radius * std::cos(a))});
        }
      }
      break;
    }
    case 3:
      out = {{Round(cx), top}, {right, bottom}, {left, bottom}};
      break;
    case 4:
      out = {{left, top}, {right, bottom}, {left, bottom}};
      break;
    case 5:
      out = {{Round(cx), top}, {right, Round(cy)}, {Round(cx), bottom}, {left, Round(cy)}};
      break;
    case 6: {
      // The default count is applied before the range check, so extra 0 gives a hexagon.
      const int corners = extra == 0 ? 6 : extra;
      if (corners < 3 || corners > 100) throw Error("Invalid number of corners.");
      AddRing(out, cx, cy, width / 2.0, height / 2.0, corners, 0);
      break;
    }
    case 7: {
      const int points = extra == 0 ? 5 : extra;
      if (points < 3 || points > 100) throw Error("Invalid number of star points.");
      // Even steps are outer points and odd steps inner points at 0.4 of the radius. For example,
      // 5 points give 10 vertices 36° apart, plus the closing point.
      for (int i = 0; i < 2 * points; ++i) {
        const double a = kPi * i / points;
        const double scale = i % 2 == 0 ? 1.0 : 0.4;
        out.push_back({Round(cx + scale * width / 2.0 * std::sin(a)),
                       Round(cy - scale * height / 2.0 * std::cos(a))});
      }
      break;
    }
    case 8: {
      const int percent = extra == 0 ? 40 : extra;
      if (percent < 1 || percent > 100) throw Error("Invalid arrow thickness.");
      // half is half the shaft thickness. For example, a height of 100 with 40 percent gives 20,
      // so the shaft runs from cy - 20 to cy + 20. The head starts at the neck, 60% of the way
      // across the width.
      const double half = height * percent / 200.0;
      const int32_t neck = Round(left + width * 0.6);
      out = {{left, Round(cy - half)}, {neck, Round(cy - half)}, {neck, top},
             {right, Round(cy)},       {neck, bottom},           {neck, Round(cy + half)},
             {left, Round(cy + half)}};
      break;
    }
    default:
      throw Error("Unknown shape kind.");
  }
  // The closing point counts toward maxPoints, so a rectangle needs a limit of at least 5.
  out.push_back(out.front());
  if (out.size() > maxPoints) throw Error("The shape has too many points.");
  return out;
}

}  // namespace pictavo

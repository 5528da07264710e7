/*
 * Turns a resample filter choice into per-result-pixel tap lists for one axis. KernelFor folds the
 * many filter names onto eight kernels or rfNone, and KernelValue and KernelSupport give each
 * kernel's shape and radius. BuildContributorLists samples that shape at every source pixel a
 * result pixel reaches, rounds the weights to 1/256 steps and folds out-of-range taps back into
 * the image. Each list carries integer weights and a divisor, so a pass divides one weighted
 * integer sum per sample.
 */
#include <algorithm>
#include <cmath>

#include "imaging/resample_filters.h"

namespace pictavo {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sinc(double t) {
  // Gives the limit value at 0 instead of dividing 0 by 0.
  if (t == 0.0) return 1.0;
  const double p = kPi * t;
  return std::sin(p) / p;
}

}  // namespace

ResampleFilter KernelFor(ResampleFilter filter) {
  switch (filter) {
    case ResampleFilter::rfTriangle:
    case ResampleFilter::rfHermite:
    case ResampleFilter::rfBell:
    case ResampleFilter::rfBSpline:
    case ResampleFilter::rfLanczos3:
    case ResampleFilter::rfMitchell:
    case ResampleFilter::rfNearest:
    case ResampleFilter::rfLinear:
      return filter;
    case ResampleFilter::rfFastLinear:
    case ResampleFilter::rfBilinear:
    case ResampleFilter::rfWICLinear:
    case ResampleFilter::rfWICFant:
    case ResampleFilter::rfProjectBW:
    case ResampleFilter::rfProjectWB:
      return ResampleFilter::rfTriangle;
    case ResampleFilter::rfBicubic:
    case ResampleFilter::rfWICCubic:
      return ResampleFilter::rfMitchell;
    case ResampleFilter::rfNone:
    case ResampleFilter::rfWICNearestNeighbor:
      return ResampleFilter::rfNone;
  }
  return ResampleFilter::rfNone;
}

double KernelValue(ResampleFilter kernel, double x) {
  const double a = std::fabs(x);
  switch (kernel) {
    case ResampleFilter::rfTriangle:
      return a < 1 ? 1 - a : 0;
    case ResampleFilter::rfHermite:
      return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
    case ResampleFilter::rfBell:
      if (a < 0.5) return 0.75 - a * a;
      if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
      return 0;
    case ResampleFilter::rfBSpline:
      if (a < 1) return a * a * a / 2 - a * a + 2.0 / 3.0;
      if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
      return 0;
    case ResampleFilter::rfLanczos3:
      return a < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case ResampleFilter::rfMitchell:
      if (a < 1) return (7 * a * a * a - 12 * a * a + 16.0 / 3.0) / 6;
      if (a < 2) return (-7 * a * a * a / 3 + 12 * a * a - 20 * a + 32.0 / 3.0) / 6;
      return 0;
    case ResampleFilter::rfNearest:
      // The interval is open at -0.5 and closed at 0.5, so a tap exactly halfway between two
      // pixels counts once, not twice.
      return (x > -0.5 && x <= 0.5) ? 1 : 0;
    case ResampleFilter::rfLinear:
      return (x >= -1 && x < 1) ? 1 - a : 0;
    // rfNone lands here and weighs every tap 0, so BuildContributorLists gives each result pixel
    // its nearest source pixel alone.
    default:
      return 0;
  }
}

double KernelSupport(ResampleFilter kernel) {
  switch (kernel) {
    case ResampleFilter::rfBell:
      return 1.5;
    case ResampleFilter::rfBSpline:
    case ResampleFilter::rfMitchell:
      return 2;
    case ResampleFilter::rfLanczos3:
      return 3;
    default:
      return 1;
  }
}

std::vector<ContributorList> BuildContributorLists(int n, int m, ResampleFilter kernel) {
  std::vector<ContributorList> lists(static_cast<size_t>(std::max(m, 0)));
  if (n <= 0 || m <= 0) return lists;
  // Puts the end pixels on each other: n = 4, m = 7 gives s = 2, so result 1 sits at source 0.5
  // and, with rfTriangle, takes 128 from each of pixels 0 and 1.
  const double s =
      (n == 1 || m == 1) ? static_cast<double>(m) / n : static_cast<double>(m - 1) / (n - 1);
  const double r = KernelSupport(kernel);
  // When reducing, the kernel is stretched by 1/s, and its values are scaled by s below to keep
  // the sum near 256.
  const double reach = s >= 1 ? r : r / s;
  for (int i = 0; i < m; ++i) {
    const double c = i / s;
    ContributorList& list = lists[static_cast<size_t>(i)];
    const long long first = static_cast<long long>(std::floor(c - reach));
    const long long last = static_cast<long long>(std::ceil(c + reach));
    int sum = 0;
    for (long long j = first; j <= last; ++j) {
      const double f = s >= 1 ? 256.0 * KernelValue(kernel, c - j)
                              : 256.0 * s * KernelValue(kernel, (c - j) * s);
      // nearbyint rounds halves to even in the default rounding mode.
      const int w = static_cast<int>(std::nearbyint(f));
      if (w == 0) continue;
      long long k = j;
      // Taps past an edge fold back: with n = 5, j = -1 reads pixel 1 and j = 5 reads pixel 4.
      if (k < 0) {
        k = -k;
      } else if (k >= n) {
        k = 2LL * n - 1 - k;
      }
      k = std::clamp<long long>(k, 0, n - 1);
      list.entries.push_back({static_cast<int>(k), w});
      sum += w;
    }
    if (list.entries.empty()) {
      // A reduction by more than about 500 rounds every weight to 0; the
      // literal rule would then give black. Take the nearest source pixel.
      const long long k = std::clamp<long long>(std::llround(c), 0, n - 1);
      list.entries.push_back({static_cast<int>(k), 1});
      sum = 1;
    }
    // Negative lobes can cancel the positive weights to a sum of 0; 256 keeps the division defined
    // then.
    list.divisor = sum == 0 ? 256 : sum;
  }
  return lists;
}

}  // namespace pictavo

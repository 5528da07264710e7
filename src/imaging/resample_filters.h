#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/cancel_token.h"
#include "imaging/pixel_format.h"

namespace pictavo {

// The kernel used for a filter: the eight kernel filters map to themselves,
// the others to the kernel closest to what they stand for. rfNone and the
// nearest-neighbour WIC filter have no kernel (they stretch) and give rfNone.
ResampleFilter KernelFor(ResampleFilter filter);
// f(x) and its support r for a kernel filter.
double KernelValue(ResampleFilter kernel, double x);
double KernelSupport(ResampleFilter kernel);

struct Contributor {
  int index;   // source index, already reflected and clamped
  int weight;  // 256 * f, rounded half to even; never 0
};

struct ContributorList {
  std::vector<Contributor> entries;
  int divisor = 256;  // the weights' sum, or 256 when it is 0
};

// One list per result index along an axis of n source and m result pixels.
std::vector<ContributorList> BuildContributorLists(int n, int m, ResampleFilter kernel);

// A block of rows of samples; channels interleaved, 8 or 16 bits each.
struct PlaneRef {
  uint8_t* data = nullptr;
  size_t stride = 0;
  int width = 0;
  int height = 0;
};
struct ConstPlaneRef {
  const uint8_t* data = nullptr;
  size_t stride = 0;
  int width = 0;
  int height = 0;
};

struct PlaneFormat {
  int channels;        // 1 or 3
  int bytesPerSample;  // 1 or 2
};

// Horizontal pass into an intermediate of result width x source height, then
// the vertical pass into dst. Returns false when memory runs out. The lists
// must match the planes' sizes. Reads up to 16 bytes past src's last row.
//
// The plain one-thread form; the definition of the arithmetic.
bool ResamplePlaneReference(const ConstPlaneRef& src, const PlaneRef& dst, PlaneFormat format,
                            const std::vector<ContributorList>& xLists,
                            const std::vector<ContributorList>& yLists);
// Which vector code the fast form may use: the best the processor has, at
// most SSSE3, or only the baseline (so that tests reach each on any machine
// that has it).
enum class ResampleCode : uint8_t { Best, Ssse3, Baseline };

// The fast form: vector code where it is exact, rows split among the shared
// pool's threads (threadCount 0 = as many as it has). Same result as the
// reference. Also false when cancel was set before the result was complete.
bool ResamplePlane(const ConstPlaneRef& src, const PlaneRef& dst, PlaneFormat format,
                   const std::vector<ContributorList>& xLists,
                   const std::vector<ContributorList>& yLists, int threadCount = 0,
                   ResampleCode code = ResampleCode::Best, CancelToken cancel = {});

}  // namespace pictavo

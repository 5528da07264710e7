/*
 * Resamples one plane of pixels in two separable passes: each source row is first filtered across
 * into an intermediate buffer with the x contributor lists, then each result row is made as a
 * weighted sum of intermediate rows with the y lists. ResamplePlaneReference does this over the
 * whole image on one thread with plain integer code. ResamplePlane works in bands of result rows,
 * so the intermediate holds only the source rows a band needs, and it spreads each pass over the
 * shared thread pool. For 8-bit samples it picks SSE2, SSSE3 or AVX2 code where single-precision
 * division gives the same truncated quotients. Within a band the horizontal slices must finish
 * before the vertical ones read their rows.
 */
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "base/thread_pool.h"
#include "imaging/bitmap_internal.h"
#include "imaging/resample_filters.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PICTAVO_RESAMPLE_SSE2 1
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#include <tmmintrin.h>
#define PICTAVO_RESAMPLE_SSSE3 1
#endif
#endif

namespace pictavo {

namespace {

// --- The plain arithmetic -------------------------------------------------

template <typename Sample>
Sample ReadSample(const uint8_t* p) {
  // memcpy reads a sample at any byte alignment.
  Sample v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename Sample>
void WriteSample(uint8_t* p, int64_t v) {
  // kMax is 255 for uint8_t and 65535 for uint16_t; negative sums from a kernel's negative lobes
  // clamp to 0, and overshoot clamps to kMax.
  constexpr int64_t kMax = (int64_t{1} << (8 * sizeof(Sample))) - 1;
  const Sample s = static_cast<Sample>(std::clamp<int64_t>(v, 0, kMax));
  std::memcpy(p, &s, sizeof s);
}

// One intermediate row: per result pixel and channel, the weighted sum of
// its source pixels divided by the list's divisor, clamped.
template <typename Sample>
void FilterRow(const uint8_t* src, uint8_t* dst, int channels,
               const std::vector<ContributorList>& xLists) {
  const size_t pixelBytes = sizeof(Sample) * static_cast<size_t>(channels);
  for (size_t i = 0; i < xLists.size(); ++i) {
    const ContributorList& list = xLists[i];
    for (int ch = 0; ch < channels; ++ch) {
      // The quotient truncates toward zero: weights 128 and 128 over samples 100 and 201 give
      // 38528 / 256 = 150.
      int64_t sum = 0;
      for (const Contributor& c : list.entries) {
        sum += int64_t{c.weight} *
               ReadSample<Sample>(src + c.index * pixelBytes + ch * sizeof(Sample));
      }
      WriteSample<Sample>(dst + i * pixelBytes + ch * sizeof(Sample), sum / list.divisor);
    }
  }
}

template <typename Sample>
void FilterColumnRow(const uint8_t* const* rows, size_t rowBytes, uint8_t* dst,
                     const ContributorList& list) {
  // Channels need no care here: every sample of the row is filtered alike, rows[k] taken with
  // list.entries[k].
  for (size_t b = 0; b < rowBytes; b += sizeof(Sample)) {
    int64_t sum = 0;
    for (size_t k = 0; k < list.entries.size(); ++k) {
      sum += int64_t{list.entries[k].weight} * ReadSample<Sample>(rows[k] + b);
    }
    WriteSample<Sample>(dst + b, sum / list.divisor);
  }
}

// Horizontally filtered source rows [first, first + height).
struct Intermediate {
  std::unique_ptr<uint8_t[]> data;
  size_t stride = 0;
  // Source row number held in the buffer's first row; Row subtracts it.
  int first = 0;
  int height = 0;
  // y is a source row number and must lie in [first, first + height).
  uint8_t* Row(int y) const { return data.get() + static_cast<size_t>(y - first) * stride; }
};

bool MakeIntermediate(int width, int height, PlaneFormat format, Intermediate& out) {
  out.height = height;
  const size_t rowBytes = static_cast<size_t>(width) * format.channels * format.bytesPerSample;
  // Room for a 16-byte load at the end of every row.
  out.stride = (rowBytes + 16 + 15) / 16 * 16;
  // Rejects a byte count that would overflow size_t before asking for the store.
  if (static_cast<size_t>(height) > SIZE_MAX / out.stride) return false;
  out.data = NewPixelStore(out.stride * static_cast<size_t>(height));
  return out.data != nullptr;
}

template <typename Sample>
void HorizontalRowsPlain(const ConstPlaneRef& src, const Intermediate& mid, int channels,
                         const std::vector<ContributorList>& xLists, int begin, int end) {
  for (int y = begin; y < end; ++y) {
    // Intermediate rows are indexed by source row, so each slice writes only its own rows.
    FilterRow<Sample>(src.data + y * src.stride, mid.Row(y), channels, xLists);
  }
}

template <typename Sample>
void VerticalRowsPlain(const Intermediate& mid, const PlaneRef& dst, size_t rowBytes,
                       const std::vector<ContributorList>& yLists, int begin, int end) {
  // Reused across result rows; clear keeps its capacity, so it grows at most a few times per call.
  std::vector<const uint8_t*> rows;
  for (int i = begin; i < end; ++i) {
    const ContributorList& list = yLists[static_cast<size_t>(i)];
    rows.clear();
    for (const Contributor& c : list.entries) rows.push_back(mid.Row(c.index));
    FilterColumnRow<Sample>(rows.data(), rowBytes, dst.data + i * dst.stride, list);
  }
}

// --- Threads ---------------------------------------------------------------

// Runs fn over [0, rows) in slices on the shared pool, at most threadCount
// threads at a time. Slices are small enough that a cancel is seen within a
// few rows. False when memory ran out in any slice or the work was cancelled.
bool ForRowSlices(int rows, int threadCount, const std::function<void(int, int)>& fn,
                  CancelToken cancel) {
  // About eight slices per thread, at least 8 rows each: 1000 rows on 4 threads give slices of 31
  // rows, 100 rows give 8.
  const int grain = std::max(8, rows / std::max(1, threadCount * 8));
  try {
    SharedThreadPool().ParallelFor(rows, grain, fn, cancel, static_cast<unsigned>(threadCount));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A cancelled run reports false even when every slice had finished.
  return !cancel.IsCancelled();
}

int ResolveThreadCount(int requested, const ConstPlaneRef& src, const PlaneRef& dst) {
  if (requested > 0) return requested;
  // Small images are not worth handing out.
  const int64_t work = int64_t{src.height} * dst.width + int64_t{dst.height} * dst.width;
  if (work < 65536) return 1;
  return static_cast<int>(SharedThreadPool().Size());
}

// --- Vector code -------------------------------------------------------------

#ifdef PICTAVO_RESAMPLE_SSE2

// Float division gives the truncated integer quotient exactly while the
// dividend's magnitude stays below 2^24 (the rounding error is then smaller
// than the distance 1/divisor to the next integer).
bool FloatDivisionIsExact(const std::vector<ContributorList>& lists) {
  for (const ContributorList& list : lists) {
    int64_t absSum = 0;
    for (const Contributor& c : list.entries) absSum += std::abs(c.weight);
    // Each 8-bit sample is at most 255, so absSum * 255 bounds the magnitude of any sum this list
    // gives; a list of more than 1024 taps is refused as well.
    if (absSum * 255 >= (int64_t{1} << 24)) return false;
    if (list.entries.size() > 1024) return false;
  }
  return true;
}

// Contributor lists laid out for the 3-channel horizontal pass: taps paired,
// each pair's two 16-bit weights packed into one 32-bit lane.
struct PackedLists {
  std::vector<int32_t> offsets;  // byte offsets, two per pair
  std::vector<int32_t> weights;  // (w1 << 16) | (w0 & 0xffff), one per pair
  std::vector<int> start;        // first pair of each list
  std::vector<int> pairs;
  std::vector<float> divisors;
  // Lists over rising source pixels, for the shuffle form: the first
  // pixel's byte offset (-1 when not rising) and groups of four taps,
  // each as two vectors of 16-bit weights (w0 w1 w0 w1 w0 w1 0 0, w2 w3 ...).
  std::vector<int> firstByte;
  std::vector<int> quadStart;
  std::vector<int> quads;
  std::vector<int16_t> quadWeights;
};

PackedLists PackLists(const std::vector<ContributorList>& lists, int pixelBytes) {
  PackedLists packed;
  for (const ContributorList& list : lists) {
    // start counts pairs, so list i's offsets begin at 2 * start[i].
    packed.start.push_back(static_cast<int>(packed.weights.size()));
    const size_t count = list.entries.size();
    for (size_t k = 0; k < count; k += 2) {
      const Contributor& a = list.entries[k];
      // An odd last tap is paired with its own pixel at weight 0, which adds nothing: 3 taps make
      // 2 pairs.
      const Contributor b = k + 1 < count ? list.entries[k + 1] : Contributor{a.index, 0};
      packed.offsets.push_back(a.index * pixelBytes);
      packed.offsets.push_back(b.index * pixelBytes);
      packed.weights.push_back(static_cast<int32_t>((static_cast<uint32_t>(b.weight) << 16) |
                                                    (static_cast<uint32_t>(a.weight) & 0xffff)));
    }
    packed.pairs.push_back(static_cast<int>((count + 1) / 2));
    packed.divisors.push_back(static_cast<float>(list.divisor));

    // Taps over rising source pixels, with gaps where a weight rounded to
    // 0 was dropped, take the shuffle form over the whole span: the gaps get
    // weight 0, so the sums stay the same.
    bool rising = count > 0;
    for (size_t k = 1; k < count; ++k) rising &= list.entries[k].index > list.entries[k - 1].index;
    const int first = rising ? list.entries[0].index : 0;
    const size_t span = rising ? static_cast<size_t>(list.entries[count - 1].index - first) + 1 : 0;
    // Dense means rising with at most four gaps: taps at 10, 11 and 13 give span 4 and count 3, so
    // one group of weights w10, w11, 0, w13 starting at byte 30.
    const bool dense = rising && span <= count + 4;
    packed.firstByte.push_back(dense ? first * pixelBytes : -1);
    // quadStart counts 16-weight groups, read back as 16 * quadStart[i].
    packed.quadStart.push_back(static_cast<int>(packed.quadWeights.size() / 16));
    packed.quads.push_back(dense ? static_cast<int>((span + 3) / 4) : 0);
    if (!dense) continue;
    std::vector<int16_t> spread((span + 3) / 4 * 4, 0);
    for (const Contributor& c : list.entries) {
      spread[static_cast<size_t>(c.index - first)] = static_cast<int16_t>(c.weight);
    }
    for (size_t k = 0; k < spread.size(); k += 4) {
      const int16_t* w = &spread[k];
      // Matches the shuffles in HorizontalRowsRgbSsse3: each 32-bit lane pairs one channel of two
      // neighbouring pixels, so madd gives the R, G and B sums in lanes 0 to 2 and 0 in lane 3.
      const int16_t group[16] = {w[0], w[1], w[0], w[1], w[0], w[1], 0, 0,
                                 w[2], w[3], w[2], w[3], w[2], w[3], 0, 0};
      packed.quadWeights.insert(packed.quadWeights.end(), group, group + 16);
    }
  }
  return packed;
}

inline __m128i Load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  // Four bytes: one 3-byte pixel and the byte after it.
  return _mm_cvtsi32_si128(v);
}

// Truncated quotients of four sums, packed with saturation to bytes 0..3.
inline __m128i DivideAndPack(__m128i sums, __m128 divisor) {
  // Truncation toward zero matches integer division, and the two saturating packs clamp to 0..255
  // as WriteSample does, so these are the plain code's bytes whenever the division is exact.
  const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sums), divisor));
  const __m128i words = _mm_packs_epi32(q, q);
  return _mm_packus_epi16(words, words);
}

void HorizontalRowsRgb(const ConstPlaneRef& src, const Intermediate& mid, const PackedLists& lists,
                       int begin, int end) {
  const __m128i zero = _mm_setzero_si128();
  const int width = static_cast<int>(lists.start.size());
  for (int y = begin; y < end; ++y) {
    const uint8_t* in = src.data + y * src.stride;
    uint8_t* out = mid.Row(y);
    for (int i = 0; i < width; ++i) {
      const int32_t* offsets = lists.offsets.data() + 2 * lists.start[i];
      const int32_t* weights = lists.weights.data() + lists.start[i];
      __m128i acc = zero;
      for (int p = 0; p < lists.pairs[i]; ++p) {
        const __m128i a = Load32(in + offsets[2 * p]);
        const __m128i b = Load32(in + offsets[2 * p + 1]);
        // Interleaves the two pixels' bytes and widens them to 16 bits, so each 32-bit lane holds
        // one channel of a then b; madd against (w0, w1) adds this pair's share to R, G, B and, in
        // lane 3, to the byte after each pixel.
        const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(pair, _mm_set1_epi32(weights[p])));
      }
      const int32_t bytes = _mm_cvtsi128_si32(DivideAndPack(acc, _mm_set1_ps(lists.divisors[i])));
      std::memcpy(out + 3 * i, &bytes, 4);  // the fourth byte is overwritten next
    }
  }
}

#ifdef PICTAVO_RESAMPLE_SSSE3

// As HorizontalRowsRgb, but a list over consecutive pixels takes four taps
// per 16-byte load, spread into 16-bit lanes by two shuffles. A group's load
// reaches at most 12 bytes past the row's last pixel.
__attribute__((target("ssse3"))) void HorizontalRowsRgbSsse3(const ConstPlaneRef& src,
                                                             const Intermediate& mid,
                                                             const PackedLists& lists, int begin,
                                                             int end) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i first =
      _mm_setr_epi8(0, -128, 3, -128, 1, -128, 4, -128, 2, -128, 5, -128, -128, -128, -128, -128);
  const __m128i second =
      _mm_setr_epi8(6, -128, 9, -128, 7, -128, 10, -128, 8, -128, 11, -128, -128, -128, -128, -128);
  const int width = static_cast<int>(lists.start.size());
  for (int y = begin; y < end; ++y) {
    const uint8_t* in = src.data + y * src.stride;
    uint8_t* out = mid.Row(y);
    for (int i = 0; i < width; ++i) {
      __m128i acc = zero;
      if (lists.firstByte[i] >= 0) {
        const uint8_t* p = in + lists.firstByte[i];
        const int16_t* w = lists.quadWeights.data() + 16 * lists.quadStart[i];
        // Each group covers four 3-byte pixels, so the load moves 12 bytes.
        for (int q = 0; q < lists.quads[i]; ++q, p += 12, w += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
          const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
          acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, first), w01));
          acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, second), w23));
        }
      } else {
        const int32_t* offsets = lists.offsets.data() + 2 * lists.start[i];
        const int32_t* weights = lists.weights.data() + lists.start[i];
        for (int p = 0; p < lists.pairs[i]; ++p) {
          const __m128i a = Load32(in + offsets[2 * p]);
          const __m128i b = Load32(in + offsets[2 * p + 1]);
          const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
          acc = _mm_add_epi32(acc, _mm_madd_epi16(pair, _mm_set1_epi32(weights[p])));
        }
      }
      const int32_t bytes = _mm_cvtsi128_si32(DivideAndPack(acc, _mm_set1_ps(lists.divisors[i])));
      std::memcpy(out + 3 * i, &bytes, 4);  // the fourth byte is overwritten next
    }
  }
}

bool HaveSsse3() {
  // Asked of the CPU once, on first call, and kept.
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

inline __m128i Load128(const void* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("avx2"))) inline __m256i PairOf(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The sums of output pixel i of a row for HorizontalRowsRgbAvx2.
__attribute__((target("avx2"))) inline __m128i SumsAvx2(const uint8_t* in, const PackedLists& lists,
                                                        int i) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i first =
      _mm_setr_epi8(0, -128, 3, -128, 1, -128, 4, -128, 2, -128, 5, -128, -128, -128, -128, -128);
  const __m128i second =
      _mm_setr_epi8(6, -128, 9, -128, 7, -128, 10, -128, 8, -128, 11, -128, -128, -128, -128, -128);
  __m128i acc = zero;
  if (lists.firstByte[i] >= 0) {
    const __m256i first2 = _mm256_broadcastsi128_si256(first);
    const __m256i second2 = _mm256_broadcastsi128_si256(second);
    const uint8_t* p = in + lists.firstByte[i];
    const int16_t* w = lists.quadWeights.data() + 16 * lists.quadStart[i];
    __m256i wide = _mm256_setzero_si256();
    int q = 0;
    // Two groups per step, the second loaded 12 bytes after the first as the 128-bit loop would;
    // an odd last group is done 128 bits wide below.
    for (; q + 1 < lists.quads[i]; q += 2, p += 24, w += 32) {
      const __m256i v = PairOf(Load128(p), Load128(p + 12));
      const __m256i w01 = PairOf(Load128(w), Load128(w + 16));
      const __m256i w23 = PairOf(Load128(w + 8), Load128(w + 24));
      wide = _mm256_add_epi32(wide, _mm256_madd_epi16(_mm256_shuffle_epi8(v, first2), w01));
      wide = _mm256_add_epi32(wide, _mm256_madd_epi16(_mm256_shuffle_epi8(v, second2), w23));
    }
    // Each half's lanes hold R, G, B and 0 sums, so adding the halves combines both groups.
    acc = _mm_add_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    if (q < lists.quads[i]) {
      const __m128i v = Load128(p);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, first), Load128(w)));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(v, second), Load128(w + 8)));
    }
  } else {
    const int32_t* offsets = lists.offsets.data() + 2 * lists.start[i];
    const int32_t* weights = lists.weights.data() + lists.start[i];
    for (int p = 0; p < lists.pairs[i]; ++p) {
      const __m128i a = Load32(in + offsets[2 * p]);
      const __m128i b = Load32(in + offsets[2 * p + 1]);
      const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(pair, _mm_set1_epi32(weights[p])));
    }
  }
  return acc;
}

// As HorizontalRowsRgbSsse3, eight taps at a time: two groups of four in the
// two halves of a 256-bit register, loaded from where the 128-bit form loads
// them, so no load reaches further; two pixels share one division. Integer
// sums and the same single-precision quotients: the same result.
__attribute__((target("avx2"))) void HorizontalRowsRgbAvx2(const ConstPlaneRef& src,
                                                           const Intermediate& mid,
                                                           const PackedLists& lists, int begin,
                                                           int end) {
  const int width = static_cast<int>(lists.start.size());
  for (int y = begin; y < end; ++y) {
    const uint8_t* in = src.data + y * src.stride;
    uint8_t* out = mid.Row(y);
    int i = 0;
    for (; i + 1 < width; i += 2) {
      const __m256 sums =
          _mm256_cvtepi32_ps(PairOf(SumsAvx2(in, lists, i), SumsAvx2(in, lists, i + 1)));
      const __m256 divisors =
          _mm256_set_m128(_mm_set1_ps(lists.divisors[i + 1]), _mm_set1_ps(lists.divisors[i]));
      const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(sums, divisors));
      const __m256i words = _mm256_packs_epi32(q, q);
      const __m256i bytes = _mm256_packus_epi16(words, words);
      const int32_t low = _mm256_cvtsi256_si32(bytes);
      const int32_t high = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
      std::memcpy(out + 3 * i, &low, 4);  // the fourth byte is overwritten next
      // Written after low, so pixel i + 1's bytes replace low's fourth byte; its own fourth byte
      // is replaced by the next pair or falls in the stride's slack past the row.
      std::memcpy(out + 3 * i + 3, &high, 4);
    }
    if (i < width) {
      const __m128i acc = SumsAvx2(in, lists, i);
      const int32_t bytes = _mm_cvtsi128_si32(DivideAndPack(acc, _mm_set1_ps(lists.divisors[i])));
      std::memcpy(out + 3 * i, &bytes, 4);
    }
  }
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

#endif  // PICTAVO_RESAMPLE_SSSE3

// One result row's taps paired for the vertical pass: the two rows of each
// pair and their two 16-bit weights packed into one 32-bit lane.
void PairRows(const Intermediate& mid, const ContributorList& list,
              std::vector<const uint8_t*>& rows, std::vector<int32_t>& weights) {
  rows.clear();
  weights.clear();
  const size_t count = list.entries.size();
  for (size_t k = 0; k < count; k += 2) {
    const Contributor& a = list.entries[k];
    // As in PackLists, an odd last row is paired with itself at weight 0.
    const Contributor b = k + 1 < count ? list.entries[k + 1] : Contributor{a.index, 0};
    rows.push_back(mid.Row(a.index));
    rows.push_back(mid.Row(b.index));
    weights.push_back((static_cast<int32_t>((static_cast<uint32_t>(b.weight) << 16) |
                                            (static_cast<uint32_t>(a.weight) & 0xffff))));
  }
}

// Result bytes [x, x + 16) of one row (fewer at its end). A load may reach
// 15 bytes past the row, into the intermediate's slack.
void VerticalBlock16(const std::vector<const uint8_t*>& rows, const std::vector<int32_t>& weights,
                     __m128 divisor, size_t x, size_t rowBytes, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
  for (size_t p = 0; p < weights.size(); ++p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p] + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p + 1] + x));
    // Bytes 0..7 and 8..15 widened to 16 bits; interleaving a with b puts each byte's two rows in
    // one 32-bit lane, so acc0..acc3 sum bytes 0..3, 4..7, 8..11 and 12..15.
    const __m128i aLo = _mm_unpacklo_epi8(a, zero), aHi = _mm_unpackhi_epi8(a, zero);
    const __m128i bLo = _mm_unpacklo_epi8(b, zero), bHi = _mm_unpackhi_epi8(b, zero);
    const __m128i w = _mm_set1_epi32(weights[p]);
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(aLo, bLo), w));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(aLo, bLo), w));
    acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(aHi, bHi), w));
    acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(aHi, bHi), w));
  }
  const __m128i q0 = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(acc0), divisor));
  const __m128i q1 = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(acc1), divisor));
  const __m128i q2 = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(acc2), divisor));
  const __m128i q3 = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(acc3), divisor));
  // The packs keep that byte order and clamp to 0..255.
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
  if (x + 16 <= rowBytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
  } else {
    alignas(16) uint8_t tail[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tail), bytes);
    std::memcpy(out + x, tail, rowBytes - x);
  }
}

void VerticalRowsBytes(const Intermediate& mid, const PlaneRef& dst, size_t rowBytes,
                       const std::vector<ContributorList>& yLists, int begin, int end) {
  std::vector<const uint8_t*> rows;
  std::vector<int32_t> weights;
  for (int i = begin; i < end; ++i) {
    const ContributorList& list = yLists[static_cast<size_t>(i)];
    PairRows(mid, list, rows, weights);
    const __m128 divisor = _mm_set1_ps(static_cast<float>(list.divisor));
    uint8_t* out = dst.data + i * dst.stride;
    for (size_t x = 0; x < rowBytes; x += 16)
      VerticalBlock16(rows, weights, divisor, x, rowBytes, out);
  }
}

#ifdef PICTAVO_RESAMPLE_SSSE3

// As VerticalRowsBytes, 32 bytes at a time while they lie inside the row
// (the 128-bit halves work apart, so the bytes come out in order), the rest
// 16 at a time. The same sums and quotients.
__attribute__((target("avx2"))) void VerticalRowsBytesAvx2(
    const Intermediate& mid, const PlaneRef& dst, size_t rowBytes,
    const std::vector<ContributorList>& yLists, int begin, int end) {
  const __m256i zero = _mm256_setzero_si256();
  std::vector<const uint8_t*> rows;
  std::vector<int32_t> weights;
  for (int i = begin; i < end; ++i) {
    const ContributorList& list = yLists[static_cast<size_t>(i)];
    PairRows(mid, list, rows, weights);
    const __m256 divisor = _mm256_set1_ps(static_cast<float>(list.divisor));
    uint8_t* out = dst.data + i * dst.stride;
    size_t x = 0;
    // Only whole 32-byte blocks inside the row go wide; the remainder goes through VerticalBlock16
    // and its partial store.
    for (; x + 32 <= rowBytes; x += 32) {
      __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
      for (size_t p = 0; p < weights.size(); ++p) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p] + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p + 1] + x));
        const __m256i aLo = _mm256_unpacklo_epi8(a, zero), aHi = _mm256_unpackhi_epi8(a, zero);
        const __m256i bLo = _mm256_unpacklo_epi8(b, zero), bHi = _mm256_unpackhi_epi8(b, zero);
        const __m256i w = _mm256_set1_epi32(weights[p]);
        acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi16(aLo, bLo), w));
        acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi16(aLo, bLo), w));
        acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi16(aHi, bHi), w));
        acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi16(aHi, bHi), w));
      }
      const __m256i q0 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(acc0), divisor));
      const __m256i q1 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(acc1), divisor));
      const __m256i q2 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(acc2), divisor));
      const __m256i q3 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(acc3), divisor));
      const __m256i bytes =
          _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
    }
    const __m128 narrow = _mm_set1_ps(static_cast<float>(list.divisor));
    for (; x < rowBytes; x += 16) VerticalBlock16(rows, weights, narrow, x, rowBytes, out);
  }
}

#endif  // PICTAVO_RESAMPLE_SSSE3

#endif  // PICTAVO_RESAMPLE_SSE2

// The source rows that result rows [begin, end) draw on.
struct RowWindow {
  int first = 0;
  int end = 0;
};

RowWindow WindowOf(const std::vector<ContributorList>& yLists, int begin, int end) {
  RowWindow window{INT_MAX, 0};
  for (int i = begin; i < end; ++i) {
    for (const Contributor& c : yLists[static_cast<size_t>(i)].entries) {
      window.first = std::min(window.first, c.index);
      window.end = std::max(window.end, c.index + 1);
    }
  }
  // A band with no taps at all yields the empty window {0, 0}.
  if (window.end <= window.first) window = {0, 0};
  return window;
}

// About this much intermediate per band: the whole image's would be as
// large as a tenth of a photo job's peak.
constexpr size_t kBandBytes = 512 * 1024;

// Makes the result in bands of rows, each from an intermediate of only the
// source rows it needs; rows that the next band needs too are moved, not
// filtered again, so the result and the work are those of one whole pass.
bool ResampleInBands(const ConstPlaneRef& src, const PlaneRef& dst, PlaneFormat format,
                     const std::vector<ContributorList>& yLists, int threads, CancelToken cancel,
                     const std::function<void(const Intermediate&, int, int)>& horizontal,
                     const std::function<void(const Intermediate&, int, int)>& vertical) {
  const size_t rowBytes = static_cast<size_t>(dst.width) * format.channels * format.bytesPerSample;
  const int sourceRowsPerBand =
      static_cast<int>(std::clamp<size_t>(kBandBytes / (rowBytes + 32), 16, 4096));
  const int bandRows = static_cast<int>(
      std::clamp<int64_t>(int64_t{sourceRowsPerBand} * dst.height / src.height, 1, dst.height));
  int capacity = 0;
  // A first sweep finds the tallest window, so one buffer serves every band.
  for (int begin = 0; begin < dst.height; begin += bandRows) {
    const RowWindow window = WindowOf(yLists, begin, std::min(dst.height, begin + bandRows));
    capacity = std::max(capacity, window.end - window.first);
  }
  Intermediate mid;
  if (!MakeIntermediate(dst.width, std::max(capacity, 1), format, mid)) return false;
  RowWindow held;  // the filtered rows in mid
  for (int begin = 0; begin < dst.height; begin += bandRows) {
    const int end = std::min(dst.height, begin + bandRows);
    const RowWindow window = WindowOf(yLists, begin, end);
    int from = window.first;
    // When the new window starts inside the held rows, their overlap slides to the buffer's top
    // (memmove, as the ranges may overlap) and only rows from `from` on are filtered anew.
    if (window.first >= held.first && window.first < held.end) {
      const int kept = std::min(window.end, held.end) - window.first;
      std::memmove(mid.data.get(), mid.Row(window.first), static_cast<size_t>(kept) * mid.stride);
      from = window.first + kept;
    }
    // Set after the move, so Row maps window.first to the buffer's first row.
    mid.first = window.first;
    held = window;
    // The band's new intermediate rows are filtered before the vertical slices read them.
    if (from < window.end &&
        !ForRowSlices(
            window.end - from, threads, [&](int b, int e) { horizontal(mid, from + b, from + e); },
            cancel))
      return false;
    if (!ForRowSlices(
            end - begin, threads, [&](int b, int e) { vertical(mid, begin + b, begin + e); },
            cancel))
      return false;
  }
  return true;
}

bool ShapesMatch(const ConstPlaneRef& src, const PlaneRef& dst,
                 const std::vector<ContributorList>& xLists,
                 const std::vector<ContributorList>& yLists) {
  // The list counts must equal the result's width and height, and the source must be non-empty.
  return src.data && dst.data && src.width > 0 && src.height > 0 &&
         xLists.size() == static_cast<size_t>(dst.width) &&
         yLists.size() == static_cast<size_t>(dst.height);
}

}  // namespace

bool ResamplePlaneReference(const ConstPlaneRef& src, const PlaneRef& dst, PlaneFormat format,
                            const std::vector<ContributorList>& xLists,
                            const std::vector<ContributorList>& yLists) {
  if (!ShapesMatch(src, dst, xLists, yLists)) return false;
  Intermediate mid;
  // Holds every source row at once and runs on the calling thread, with no bands, threads or
  // cancel.
  if (!MakeIntermediate(dst.width, src.height, format, mid)) return false;
  const size_t rowBytes = static_cast<size_t>(dst.width) * format.channels * format.bytesPerSample;
  // Any bytesPerSample other than 2 is handled as 8-bit samples.
  if (format.bytesPerSample == 2) {
    HorizontalRowsPlain<uint16_t>(src, mid, format.channels, xLists, 0, src.height);
    VerticalRowsPlain<uint16_t>(mid, dst, rowBytes, yLists, 0, dst.height);
  } else {
    HorizontalRowsPlain<uint8_t>(src, mid, format.channels, xLists, 0, src.height);
    VerticalRowsPlain<uint8_t>(mid, dst, rowBytes, yLists, 0, dst.height);
  }
  return true;
}

bool ResamplePlane(const ConstPlaneRef& src, const PlaneRef& dst, PlaneFormat format,
                   const std::vector<ContributorList>& xLists,
                   const std::vector<ContributorList>& yLists, int threadCount, ResampleCode code,
                   CancelToken cancel) {
  if (!ShapesMatch(src, dst, xLists, yLists)) return false;
  const int threads = ResolveThreadCount(threadCount, src, dst);
  const size_t rowBytes = static_cast<size_t>(dst.width) * format.channels * format.bytesPerSample;
  if (format.bytesPerSample == 2) {
    return ResampleInBands(
        src, dst, format, yLists, threads, cancel,
        [&](const Intermediate& mid, int b, int e) {
          HorizontalRowsPlain<uint16_t>(src, mid, format.channels, xLists, b, e);
        },
        [&](const Intermediate& mid, int b, int e) {
          VerticalRowsPlain<uint16_t>(mid, dst, rowBytes, yLists, b, e);
        });
  }
#ifdef PICTAVO_RESAMPLE_SSE2
  // The vector paths divide in single precision, so each axis uses them only when
  // FloatDivisionIsExact holds for its lists.
  const bool exactX = FloatDivisionIsExact(xLists);
  const bool exactY = FloatDivisionIsExact(yLists);
  std::unique_ptr<PackedLists> packed;
  // Only 3-channel 8-bit planes get packed lists; without them the horizontal pass stays plain.
  if (exactX && format.channels == 3) {
    try {
      packed = std::make_unique<PackedLists>(PackLists(xLists, 3));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  const auto horizontal = [&](const Intermediate& mid, int b, int e) {
    if (packed) {
#ifdef PICTAVO_RESAMPLE_SSSE3
      // Best tries AVX2 and then SSSE3, any code but Baseline tries SSSE3, and the SSE2 pair form
      // comes last.
      if (code == ResampleCode::Best && HaveAvx2()) {
        HorizontalRowsRgbAvx2(src, mid, *packed, b, e);
        return;
      }
      if (code != ResampleCode::Baseline && HaveSsse3()) {
        HorizontalRowsRgbSsse3(src, mid, *packed, b, e);
        return;
      }
#endif
      HorizontalRowsRgb(src, mid, *packed, b, e);
    } else {
      HorizontalRowsPlain<uint8_t>(src, mid, format.channels, xLists, b, e);
    }
  };
  const auto vertical = [&](const Intermediate& mid, int b, int e) {
#ifdef PICTAVO_RESAMPLE_SSSE3
    if (exactY && code == ResampleCode::Best && HaveAvx2()) {
      VerticalRowsBytesAvx2(mid, dst, rowBytes, yLists, b, e);
      return;
    }
#endif
    if (exactY) {
      VerticalRowsBytes(mid, dst, rowBytes, yLists, b, e);
    } else {
      VerticalRowsPlain<uint8_t>(mid, dst, rowBytes, yLists, b, e);
    }
  };
#else
  (void)code;
  const auto horizontal = [&](const Intermediate& mid, int b, int e) {
    HorizontalRowsPlain<uint8_t>(src, mid, format.channels, xLists, b, e);
  };
  const auto vertical = [&](const Intermediate& mid, int b, int e) {
    VerticalRowsPlain<uint8_t>(mid, dst, rowBytes, yLists, b, e);
  };
#endif
  // bad_alloc from the bands' buffer or the slices' setup ends in false instead of leaving the
  // call.
  try {
    return ResampleInBands(src, dst, format, yLists, threads, cancel, horizontal, vertical);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pictavo

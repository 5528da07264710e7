#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"
#include "support/loading_fixtures.h"

namespace pictavo::test {

// The first n bytes of a file.
inline Bytes Cut(const Bytes& bytes, size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// How the decode of a file that stops short stands against the decode of
// the whole file: each pixel is either the same or opaque white.
struct CutComparison {
  int sameLeadingRows = 0;  // rows from the top equal to the whole decode
  int whiteRowsAfter = 0;   // all-white rows right after those
  int kept = 0;             // pixels equal to the whole decode's
  int whitened = 0;         // white pixels that are not white in the whole decode
  int stray = 0;            // neither: wrong pixels

  bool RowsThenWhite(int height) const {
    return sameLeadingRows > 0 && whiteRowsAfter > 0 && sameLeadingRows + whiteRowsAfter == height;
  }
};

// 0xAARRGGBB of a pf1g or pf24RGB pixel with its alpha.
inline uint32_t PixelWithAlpha(const Bitmap& bitmap, int x, int y) {
  uint32_t rgb;
  if (bitmap.GetPixelFormat() == PixelFormat::pf1g) {
    rgb = (bitmap.Row(y)[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFFu : 0u;
  } else {
    const uint8_t* p = bitmap.Row(y) + 3 * x;
    rgb = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
  const Bitmap* alpha = bitmap.AlphaChannelIfAny();
  return uint32_t{alpha ? alpha->Row(y)[x] : uint8_t{255}} << 24 | rgb;
}

inline CutComparison CompareCut(const Bitmap& cut, const Bitmap& whole) {
  CutComparison result;
  if (cut.Width() != whole.Width() || cut.Height() != whole.Height() ||
      cut.GetPixelFormat() != whole.GetPixelFormat()) {
    result.stray = 1;
    return result;
  }
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  bool leading = true, trailing = true;
  for (int y = 0; y < cut.Height(); ++y) {
    bool rowSame = true, rowWhite = true;
    for (int x = 0; x < cut.Width(); ++x) {
      const uint32_t got = PixelWithAlpha(cut, x, y), want = PixelWithAlpha(whole, x, y);
      rowSame = rowSame && got == want;
      rowWhite = rowWhite && got == kWhite;
      if (got == want) {
        ++result.kept;
      } else if (got == kWhite) {
        ++result.whitened;
      } else {
        ++result.stray;
      }
    }
    if (leading && rowSame) {
      ++result.sameLeadingRows;
      continue;
    }
    leading = false;
    if (trailing && rowWhite) {
      ++result.whiteRowsAfter;
    } else {
      trailing = false;
    }
  }
  return result;
}

}  // namespace pictavo::test

namespace pictavo::test {

// What every prefix of a file gave, read as frame `frame` by `read`.
struct CutSweep {
  int refused = 0;
  int endedEarly = 0;
  int whole = 0;        // read as the whole file reads
  int unflagged = 0;    // not said to end early, yet not as the whole file reads
  int wrong = 0;        // pixels neither the whole file's nor white
  int notInRows = 0;    // ended early without whole rows, then white rows
  size_t firstBad = 0;  // the first cut of any of the three above
};

// Cuts the file at every byte from `from` on and reads each prefix.
template <typename Read>
CutSweep SweepCuts(const Bytes& bytes, size_t from, const Bitmap& whole, bool rowsThenWhite,
                   Read read) {
  CutSweep sweep;
  for (size_t n = from; n < bytes.size(); ++n) {
    Bitmap bitmap;
    bool endedEarly = false;
    if (!read(Cut(bytes, n), bitmap, endedEarly)) {
      ++sweep.refused;
      continue;
    }
    const CutComparison c = CompareCut(bitmap, whole);
    const bool all = c.kept == whole.Width() * whole.Height();
    const bool bad =
        c.stray || (!endedEarly && !all) ||
        (endedEarly && rowsThenWhite && c.sameLeadingRows + c.whiteRowsAfter != whole.Height());
    if (bad && !sweep.unflagged && !sweep.wrong && !sweep.notInRows) sweep.firstBad = n;
    sweep.wrong += c.stray;
    if (!endedEarly) {
      ++(all ? sweep.whole : sweep.unflagged);
      continue;
    }
    ++sweep.endedEarly;
    if (rowsThenWhite && c.sameLeadingRows + c.whiteRowsAfter != whole.Height()) ++sweep.notInRows;
  }
  return sweep;
}

// No cut gave stray pixels, passed for whole while it differs, or (where
// rows then white are due) ended early otherwise; firstBad names the first.
inline void ExpectNoBadCut(const CutSweep& sweep) {
  EXPECT_EQ(sweep.wrong, 0) << sweep.firstBad;
  EXPECT_EQ(sweep.unflagged, 0) << sweep.firstBad;
  EXPECT_EQ(sweep.notInRows, 0) << sweep.firstBad;
}

}  // namespace pictavo::test

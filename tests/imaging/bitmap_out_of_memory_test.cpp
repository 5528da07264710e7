/*
 * Tests what Bitmap operations do when pixel stores fail, using FailPixelStoreForTesting to fail
 * one store chosen by n. It also tests what Resample and ResamplePlane do with a cancelled token.
 * Rotate, Resample and Assign with TakeFrom must end either with the full result, whose alpha
 * channel matches the new size, or with an empty bitmap of format None and no alpha. StretchInto
 * must draw the whole stretch or leave the canvas alone. The returned BitmapStatus must be
 * OutOfMemory exactly when the bitmap was emptied, and a Cancelled resample must leave every byte
 * as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "base/cancel_token.h"
#include "imaging/bitmap.h"
#include "imaging/resample_filters.h"

namespace pictavo {
namespace {

// Fills every byte of every row, padding included, from a Mersenne Twister with a fixed seed, so
// runs repeat exactly and the alpha channel can take its own seed.
void FillRandom(Bitmap& bitmap, unsigned seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (size_t i = 0; i < bitmap.RowLength(); ++i) bitmap.Row(y)[i] = random() & 0xff;
  }
}

// Sets the failing store on construction and clears it with 0 on destruction, so the checks that
// run after the guarded block allocate normally.
struct FailureGuard {
  explicit FailureGuard(int n) { FailPixelStoreForTesting(n); }
  ~FailureGuard() { FailPixelStoreForTesting(0); }
};

// Every pixel store an operation makes is failed in turn: the operation must
// either finish or leave an empty bitmap, never a half result.
TEST(BitmapOutOfMemory, OperationsEndCompleteOrEmpty) {
  struct Case {
    const char* what;
    PixelFormat format;
    std::function<void(Bitmap&)> operation;
    int width, height;  // of a complete result
  };
  // Rotated sizes are the bounding box of 30 x 20: by 30 degrees, 30 cos 30 + 20 sin 30 = 35.98
  // and 30 sin 30 + 20 cos 30 = 32.32, expected as 36 x 33; by 120 degrees the two swap, and 90
  // degrees exchanges the sides.
  const Case cases[] = {
      {"rotate 90", PixelFormat::pf24RGB, [](Bitmap& b) { b.Rotate(90, 0xFFFFFF); }, 20, 30},
      {"rotate 90 bilevel", PixelFormat::pf1g, [](Bitmap& b) { b.Rotate(90, 0xFFFFFF); }, 20, 30},
      {"rotate 30", PixelFormat::pf24RGB, [](Bitmap& b) { b.Rotate(30, 0xFFFFFF); }, 36, 33},
      {"rotate 120", PixelFormat::pf8g, [](Bitmap& b) { b.Rotate(120, 0xFFFFFF); }, 33, 36},
      {"rotate 30 bilevel", PixelFormat::pf1g, [](Bitmap& b) { b.Rotate(30, 0xFFFFFF); }, 36, 33},
      {"resample", PixelFormat::pf24RGB,
       [](Bitmap& b) { b.Resample(11, 7, false, false, ResampleFilter::rfLanczos3); }, 11, 7},
      {"resample bilevel", PixelFormat::pf1g,
       [](Bitmap& b) { b.Resample(11, 7, false, false, ResampleFilter::rfLanczos3); }, 11, 7},
      {"resample nearest", PixelFormat::pf1g,
       [](Bitmap& b) { b.Resample(11, 7, false, false, ResampleFilter::rfNone); }, 11, 7},
      {"assign", PixelFormat::pf24RGB,
       [](Bitmap& b) {
         // The copy is filled by Assign and moved back by TakeFrom, so both take part; a complete
         // result keeps 30 x 20.
         Bitmap copy;
         copy.Assign(b);
         b.TakeFrom(copy);
       },
       30, 20},
  };
  for (const Case& c : cases) {
    // Trying n from 1 to 8 moves the failure through the operation's stores; each outcome must
    // pass one of the two branches below.
    for (int n = 1; n <= 8; ++n) {
      Bitmap b;
      ASSERT_TRUE(b.Allocate(30, 20, c.format));
      FillRandom(b, 1);
      // The alpha gets its own seed; after each run it must be either kept at the new size or
      // dropped together with the pixels.
      FillRandom(b.AlphaChannel(), 2);
      {
        FailureGuard guard(n);
        c.operation(b);
      }
      // The first store of every one of these operations is one it needs.
      if (n == 1) {
        EXPECT_TRUE(b.IsEmpty()) << c.what;
      }
      if (b.IsEmpty()) {
        EXPECT_FALSE(b.HasAlpha()) << c.what << " failing store " << n;
        EXPECT_EQ(b.GetPixelFormat(), PixelFormat::None) << c.what << " failing store " << n;
        continue;
      }
      EXPECT_EQ(b.Width(), c.width) << c.what << " failing store " << n;
      EXPECT_EQ(b.Height(), c.height) << c.what << " failing store " << n;
      // ASSERT, not EXPECT, because the next two lines dereference AlphaChannelIfAny.
      ASSERT_TRUE(b.HasAlpha()) << c.what << " failing store " << n;
      EXPECT_EQ(b.AlphaChannelIfAny()->Width(), b.Width()) << c.what;
      EXPECT_EQ(b.AlphaChannelIfAny()->Height(), b.Height()) << c.what;
    }
  }
}

TEST(BitmapOutOfMemory, StretchDrawsNothingWhenItCannotScale) {
  Bitmap source;
  ASSERT_TRUE(source.Allocate(4, 4, PixelFormat::pf24RGB));
  FillRandom(source, 3);
  for (int n = 1; n <= 3; ++n) {
    Bitmap canvas;
    ASSERT_TRUE(canvas.Allocate(10, 10, PixelFormat::pf24RGB));
    for (int y = 0; y < 10; ++y) std::memset(canvas.Row(y), 7, canvas.RowLength());
    {
      FailureGuard guard(n);
      // The 4 x 4 source is stretched onto the 9 x 9 area at the canvas origin: 81 pixels, or 243
      // of the 300 bytes the 10 x 10 canvas holds.
      source.StretchInto(canvas, {0, 0, 9, 9}, {0, 0, 4, 4}, ResampleFilter::rfLanczos3);
    }
    // Counts canvas bytes still equal to 7, three per pixel and 30 per row. 81 * 3 / 2 is 121 in
    // integer arithmetic, so a drawn result must change more than 121 of the 243 bytes, leaving
    // fewer than 179 untouched.
    int untouched = 0;
    for (int y = 0; y < 10; ++y) {
      for (int i = 0; i < 30; ++i) untouched += canvas.Row(y)[i] == 7;
    }
    // Either drawn (81 pixels changed, most of them) or not at all.
    EXPECT_TRUE(untouched == 300 || untouched < 300 - 81 * 3 / 2) << n << " " << untouched;
    if (n == 1) {
      EXPECT_EQ(untouched, 300);
    }
  }
}

// The status tells the caller what happened: out of memory exactly when the
// bitmap was emptied, so that a caller can name the failure.
TEST(BitmapOutOfMemory, StatusSaysOutOfMemoryExactlyWhenEmptied) {
  struct Case {
    const char* what;
    PixelFormat format;
    std::function<BitmapStatus(Bitmap&)> operation;
  };
  // The grey case enlarges 30 x 20 to 300 x 200, so failures are also tried inside an enlargement.
  const Case cases[] = {
      {"rotate 90", PixelFormat::pf24RGB, [](Bitmap& b) { return b.Rotate(90, 0xFFFFFF); }},
      {"rotate 30", PixelFormat::pf24RGB, [](Bitmap& b) { return b.Rotate(30, 0xFFFFFF); }},
      {"rotate 30 bilevel", PixelFormat::pf1g, [](Bitmap& b) { return b.Rotate(30, 0xFFFFFF); }},
      {"resample", PixelFormat::pf24RGB,
       [](Bitmap& b) { return b.Resample(11, 7, false, false, ResampleFilter::rfLanczos3); }},
      {"resample grey", PixelFormat::pf8g,
       [](Bitmap& b) { return b.Resample(300, 200, false, false, ResampleFilter::rfLanczos3); }},
      {"resample bilevel", PixelFormat::pf1g,
       [](Bitmap& b) { return b.Resample(11, 7, false, false, ResampleFilter::rfLanczos3); }},
  };
  for (const Case& c : cases) {
    for (int n = 1; n <= 10; ++n) {
      Bitmap b;
      ASSERT_TRUE(b.Allocate(30, 20, c.format));
      FillRandom(b, 1);
      FillRandom(b.AlphaChannel(), 2);
      // Declared outside the guarded block so the status can be read after the failing store is
      // cleared.
      BitmapStatus status;
      {
        FailureGuard guard(n);
        status = c.operation(b);
      }
      EXPECT_EQ(status == BitmapStatus::OutOfMemory, b.IsEmpty())
          << c.what << " failing store " << n;
      if (n == 1) {
        EXPECT_EQ(status, BitmapStatus::OutOfMemory) << c.what;
      }
      // No token is passed, so no run may report Cancelled, whichever store fails.
      EXPECT_NE(status, BitmapStatus::Cancelled) << c.what;
    }
  }
}

TEST(BitmapCancel, ResampleWithCancelledTokenLeavesBitmapAsItWas) {
  for (PixelFormat format : {PixelFormat::pf24RGB, PixelFormat::pf8g, PixelFormat::pf1g}) {
    Bitmap b;
    ASSERT_TRUE(b.Allocate(400, 300, format));
    FillRandom(b, 4);
    FillRandom(b.AlphaChannel(), 5);
    // A full copy to compare against row by row once the cancelled call returns.
    Bitmap before;
    before.Assign(b);
    CancelSource cancel;
    // The token is cancelled before Resample starts, so the call is expected to return without
    // changing size, alpha or pixels.
    cancel.Cancel();
    EXPECT_EQ(b.Resample(120, 90, false, false, ResampleFilter::rfLanczos3, cancel.Token()),
              BitmapStatus::Cancelled);
    ASSERT_EQ(b.Width(), 400);
    ASSERT_EQ(b.Height(), 300);
    ASSERT_TRUE(b.HasAlpha());
    for (int y = 0; y < b.Height(); ++y) {
      ASSERT_EQ(std::memcmp(b.Row(y), before.Row(y), b.RowLength()), 0) << "row " << y;
    }
    // Nothing to do is done, cancelled or not.
    EXPECT_EQ(b.Resample(400, 300, false, false, ResampleFilter::rfLanczos3, cancel.Token()),
              BitmapStatus::Done);
  }
}

TEST(BitmapCancel, PlaneResampleStopsOnCancelledToken) {
  Bitmap src, dst;
  ASSERT_TRUE(src.Allocate(600, 400, PixelFormat::pf24RGB));
  ASSERT_TRUE(dst.Allocate(200, 150, PixelFormat::pf24RGB));
  FillRandom(src, 6);
  // The lists map 600 columns to 200 and 400 rows to 150, matching the two planes; {3, 1} is three
  // channels of one byte each.
  const auto xLists = BuildContributorLists(600, 200, ResampleFilter::rfLanczos3);
  const auto yLists = BuildContributorLists(400, 150, ResampleFilter::rfLanczos3);
  const ConstPlaneRef in{src.Row(0), src.RowLength(), 600, 400};
  const PlaneRef out{dst.Row(0), dst.RowLength(), 200, 150};
  CancelSource cancel;
  // The first call succeeds with a live token, showing that the later false comes from the
  // cancellation and not from the arguments.
  EXPECT_TRUE(
      ResamplePlane(in, out, {3, 1}, xLists, yLists, 0, ResampleCode::Best, cancel.Token()));
  cancel.Cancel();
  EXPECT_FALSE(
      ResamplePlane(in, out, {3, 1}, xLists, yLists, 0, ResampleCode::Best, cancel.Token()));
}

}  // namespace
}  // namespace pictavo

#include <gtest/gtest.h>

#include <chrono>

#include "support/cut_file_checks.h"
#include "support/loading_checks.h"

namespace pictavo {
namespace {

using namespace test;

const std::vector<uint8_t> kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};  // k r g b

GifFrame Fill(int left, int top, int width, int height, uint8_t index, int disposal = 0,
              int transparent = -1) {
  GifFrame f;
  f.left = left, f.top = top, f.width = width, f.height = height;
  f.disposal = disposal;
  f.transparent = transparent;
  f.index = [index](int, int) { return index; };
  return f;
}

struct Expect {
  int x, y;
  uint32_t rgb;
  int alpha;
};

void CheckFrame(const Bytes& gif, int frame, const std::vector<Expect>& expects) {
  Bitmap bitmap;
  ImageParams params;
  params.FrameIndex = frame;
  ASSERT_TRUE(ReadBytes(*MakeGifReader(), gif, bitmap, &params)) << "frame " << frame;
  ASSERT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
  for (const auto& e : expects) {
    if (e.alpha > 0) {
      EXPECT_EQ(Rgb(bitmap, e.x, e.y), e.rgb) << "frame " << frame << " at " << e.x << "," << e.y;
    }
    EXPECT_EQ(Alpha(bitmap, e.x, e.y), e.alpha) << "frame " << frame << " at " << e.x << "," << e.y;
  }
}

// Each frame shows what a viewer shows at that point of the animation.
TEST(GifReader, FramesAreComposedWithDisposalAndTransparency) {
  // Frame 0 fills the screen red. Frame 1 draws green on the left half and
  // is then restored to the background. Frame 2 draws blue in the middle and
  // is restored to the previous picture. Frame 3 draws a partly transparent
  // frame over it all.
  GifFrame see = Fill(0, 0, 4, 4, 3, 0, 0);
  see.index = [](int x, int) { return static_cast<uint8_t>(x < 2 ? 0 : 3); };
  const Bytes gif =
      MakeGif(4, 4, kPalette,
              {Fill(0, 0, 4, 4, 1, 1), Fill(0, 0, 2, 4, 2, 2), Fill(1, 1, 2, 2, 3, 3), see});
  EXPECT_EQ(MakeGifReader()->FrameCount({gif.data(), gif.size()}), 4);
  CheckFrame(gif, 0, {{0, 0, 0xFF0000, 255}, {3, 3, 0xFF0000, 255}});
  CheckFrame(gif, 1, {{0, 0, 0x00FF00, 255}, {3, 0, 0xFF0000, 255}});
  CheckFrame(gif, 2, {{0, 0, 0, 0}, {1, 1, 0x0000FF, 255}, {3, 3, 0xFF0000, 255}, {0, 3, 0, 0}});
  CheckFrame(gif, 3, {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0x0000FF, 255}, {3, 0, 0x0000FF, 255}});
  Bitmap bitmap;
  ImageParams params;
  params.FrameIndex = 4;
  EXPECT_FALSE(ReadBytes(*MakeGifReader(), gif, bitmap, &params));
}

TEST(GifReader, InterlacedFramesAndLocalPalettes) {
  GifFrame f;
  f.width = 5;
  f.height = 11;
  f.interlaced = true;
  f.colormap = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  f.index = [](int x, int y) { return static_cast<uint8_t>((x + y) % 4); };
  const Bytes gif = MakeGif(5, 11, kPalette, {f});
  Bitmap bitmap;
  ASSERT_TRUE(ReadBytes(*MakeGifReader(), gif, bitmap));
  EXPECT_FALSE(bitmap.HasAlpha());
  EXPECT_EQ(CountRgbMismatches(bitmap,
                               [&](int x, int y) {
                                 const uint8_t* c = &f.colormap[3 * ((x + y) % 4)];
                                 return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
                               }),
            0);
}

TEST(GifReader, BlackThenWhitePaletteIsBilevel) {
  struct Case {
    std::vector<uint8_t> palette;
    int transparent;
    PixelFormat format;
  };
  const Case cases[] = {{{0, 0, 0, 255, 255, 255}, -1, PixelFormat::pf1g},
                        {{0, 0, 0, 255, 255, 255}, 0, PixelFormat::pf1g},
                        {{255, 255, 255, 0, 0, 0}, -1, PixelFormat::pf24RGB},
                        {{0, 0, 0, 255, 255, 254}, -1, PixelFormat::pf24RGB},
                        {{0, 0, 0, 255, 255, 255, 9, 9, 9}, -1, PixelFormat::pf24RGB}};
  for (const auto& c : cases) {
    GifFrame f;
    f.width = 13;
    f.height = 2;
    f.transparent = c.transparent;
    f.index = [](int x, int y) { return static_cast<uint8_t>((x + y) & 1); };
    Bitmap bitmap;
    ASSERT_TRUE(ReadBytes(*MakeGifReader(), MakeGif(13, 2, c.palette, {f}), bitmap));
    ASSERT_EQ(bitmap.GetPixelFormat(), c.format);
    if (c.format == PixelFormat::pf1g) {
      // Transparent pixels (index 0 here) are kept white under their alpha.
      for (int x = 0; x < 13; ++x)
        EXPECT_EQ(Bit(bitmap, x, 1), c.transparent == 0 ? 1 : (x + 1) & 1);
      EXPECT_EQ(bitmap.HasAlpha(), c.transparent >= 0);
      if (c.transparent >= 0) {
        EXPECT_EQ(Alpha(bitmap, 1, 1), 0);
      }
    }
  }
}

TEST(GifReader, DamagedOrHostileDataFailsPlainly) {
  std::vector<GifFrame> frames(3, Fill(0, 0, 8, 8, 1));
  const Bytes good = MakeGif(8, 8, kPalette, frames);
  const Bytes noTrailer(good.begin(), good.end() - 1);
  const Bytes cutInFrame(good.begin(), good.end() - 6);
  Bytes hugeScreen = good;
  hugeScreen[6] = hugeScreen[7] = hugeScreen[8] = hugeScreen[9] = 0xFF;
  // Header, 4-colour palette, control extension, then the first frame's descriptor.
  Bytes hugeFrame = good;
  const size_t descriptor = 13 + 12 + 8;
  ASSERT_EQ(hugeFrame[descriptor], 0x2C);
  for (int i = 5; i < 9; ++i) hugeFrame[descriptor + i] = 0xFF;

  struct Case {
    const char* what;
    const Bytes* bytes;
    int frames;
    bool readsFirst;
    bool readsLast;
  };
  // The cut frame is counted, but none of its rows is there to show.
  const Case cases[] = {{"good", &good, 3, true, true},
                        {"no trailer", &noTrailer, 3, true, true},
                        {"cut inside the last frame", &cutInFrame, 3, true, false},
                        {"65535 x 65535 screen", &hugeScreen, 3, false, false},
                        {"65535 x 65535 frame", &hugeFrame, 3, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(MakeGifReader()->FrameCount({c.bytes->data(), c.bytes->size()}), c.frames) << c.what;
    Bitmap bitmap;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadBytes(*MakeGifReader(), *c.bytes, bitmap), c.readsFirst) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    ImageParams last;
    last.FrameIndex = 2;
    EXPECT_EQ(ReadBytes(*MakeGifReader(), *c.bytes, bitmap, &last), c.readsLast) << c.what;
  }
}

// Files a viewer opens although their frames carry the palette or reach
// past the logical screen.
TEST(GifReader, FramesWithoutGlobalPaletteOrOutsideTheScreen) {
  const std::vector<uint8_t> red = {255, 0, 0, 0, 0, 255};
  const std::vector<uint8_t> green = {0, 255, 0, 0, 0, 255};
  GifFrame first = Fill(0, 0, 4, 4, 0);
  first.colormap = red;
  GifFrame second = Fill(2, 0, 2, 4, 0);
  second.colormap = green;
  const Bytes localOnly = MakeGif(4, 4, {}, {first, second});
  CheckFrame(localOnly, 0, {{0, 0, 0xFF0000, 255}, {3, 3, 0xFF0000, 255}});
  CheckFrame(localOnly, 1, {{0, 0, 0xFF0000, 255}, {3, 3, 0x00FF00, 255}});

  // No palette anywhere: the indexes are grey levels (as Pillow reads it).
  GifFrame ramp;
  ramp.colormap = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  ramp.index = [](int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 4); };
  Bytes noPalette = MakeGif(4, 4, {}, {ramp});
  const size_t descriptor = 13 + 8;
  ASSERT_EQ(noPalette[descriptor], 0x2C);
  ASSERT_EQ(noPalette[descriptor + 9] & 0x80, 0x80);
  noPalette[descriptor + 9] = 0;
  noPalette.erase(noPalette.begin() + descriptor + 10, noPalette.begin() + descriptor + 22);
  Bitmap bitmap;
  ASSERT_TRUE(ReadBytes(*MakeGifReader(), noPalette, bitmap));
  EXPECT_EQ(CountRgbMismatches(bitmap,
                               [](int x, int y) {
                                 const uint32_t v = (x + 2 * y) % 4;
                                 return v << 16 | v << 8 | v;
                               }),
            0);

  // A first frame past the screen widens it, later ones are cut at it.
  const Bytes pastScreen = MakeGif(3, 2, kPalette, {Fill(1, 1, 4, 3, 1), Fill(3, 2, 4, 4, 2)});
  CheckFrame(pastScreen, 0, {{0, 0, 0, 0}, {1, 1, 0xFF0000, 255}, {4, 3, 0xFF0000, 255}});
  CheckFrame(pastScreen, 1, {{1, 1, 0xFF0000, 255}, {3, 2, 0x00FF00, 255}, {4, 3, 0x00FF00, 255}});
  const Bytes noScreen = MakeGif(0, 0, kPalette, {Fill(0, 0, 3, 2, 3)});
  CheckFrame(noScreen, 0, {{0, 0, 0x0000FF, 255}, {2, 1, 0x0000FF, 255}});
}

}  // namespace
}  // namespace pictavo

namespace pictavo {
namespace {

using namespace test;

// A frame of busy indexes, so that its data take many blocks.
GifFrame Busy(int left, int top, int width, int height, bool interlaced, int colours = 256) {
  GifFrame f = Fill(left, top, width, height, 0);
  f.interlaced = interlaced;
  f.index = [colours](int x, int y) {
    const uint32_t h = ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) * 2654435761u;
    return static_cast<uint8_t>((h >> 24) % colours);
  };
  return f;
}

// Any colour but white.
std::vector<uint8_t> DarkPalette() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    palette.insert(palette.end(), {static_cast<uint8_t>(i * 7 % 200), static_cast<uint8_t>(i),
                                   static_cast<uint8_t>(255 - i / 2)});
  }
  return palette;
}

// A file that stops inside a frame keeps the rows it holds, the frame's
// other rows white, and says so; frames before it are whole; a file that
// stops before a frame's first row has no such frame to show.
TEST(GifReader, FilesThatEndEarlyKeepWhatTheyHold) {
  const std::vector<uint8_t> blackWhite = {0, 0, 0, 255, 255, 255};
  struct Case {
    const char* what;
    std::vector<uint8_t> palette;
    std::vector<GifFrame> frames;  // the last one is cut
    bool rowsThenWhite;
  };
  const Case cases[] = {
      {"single", DarkPalette(), {Busy(0, 0, 200, 150, false)}, true},
      {"single interlaced", DarkPalette(), {Busy(0, 0, 200, 150, true)}, false},
      {"black and white", blackWhite, {Busy(0, 0, 400, 150, false, 2)}, true},
      {"animated, last frame smaller",
       DarkPalette(),
       {Busy(0, 0, 200, 150, false), Busy(10, 10, 50, 40, true), Busy(30, 20, 150, 120, false)},
       false},
      {"animated, last frame interlaced",
       DarkPalette(),
       {Busy(0, 0, 200, 150, false), Busy(0, 0, 200, 150, true)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int last = static_cast<int>(c.frames.size()) - 1;
    const Bytes whole = MakeGif(200, 150, c.palette, c.frames);
    // The same file without its last frame ends where that frame begins.
    const std::vector<GifFrame> before(c.frames.begin(), c.frames.end() - 1);
    const size_t start =
        before.empty() ? 13 + c.palette.size() : MakeGif(200, 150, c.palette, before).size() - 1;
    ASSERT_LT(start + 3000, whole.size());
    std::vector<Bitmap> reference(c.frames.size());
    for (int frame = 0; frame <= last; ++frame) {
      ImageParams params;
      params.FrameIndex = frame;
      ASSERT_TRUE(ReadBytes(*MakeGifReader(), whole, reference[frame], &params));
      EXPECT_FALSE(params.EndedEarly);
    }
    for (const double share : {0.3, 0.6, 0.95}) {
      SCOPED_TRACE(share);
      const Bytes cut = Cut(whole, start + static_cast<size_t>((whole.size() - start) * share));
      EXPECT_EQ(MakeGifReader()->FrameCount({cut.data(), cut.size()}), last + 1);
      for (int frame = 0; frame <= last; ++frame) {
        Bitmap bitmap;
        ImageParams params;
        params.FrameIndex = frame;
        ASSERT_TRUE(ReadBytes(*MakeGifReader(), cut, bitmap, &params)) << frame;
        EXPECT_EQ(params.EndedEarly, frame == last) << frame;
        const CutComparison compared = CompareCut(bitmap, reference[frame]);
        EXPECT_EQ(compared.stray, 0) << frame;
        if (frame < last) {
          EXPECT_EQ(compared.whitened, 0) << frame;
          continue;
        }
        EXPECT_GT(compared.whitened, 0);
        if (c.rowsThenWhite) {
          EXPECT_TRUE(compared.RowsThenWhite(150)) << compared.sameLeadingRows;
        }
      }
    }
    // Only the end of the data and the trailer cut: nothing is missing.
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = last;
    ASSERT_TRUE(ReadBytes(*MakeGifReader(), Cut(whole, whole.size() - 2), bitmap, &params));
    EXPECT_FALSE(params.EndedEarly);
    EXPECT_EQ(CompareCut(bitmap, reference[last]).kept,
              reference[last].Width() * reference[last].Height());
    // Stopping before the last frame's first row leaves no such frame.
    EXPECT_FALSE(ReadBytes(*MakeGifReader(), Cut(whole, start + 40), bitmap, &params));
    EXPECT_FALSE(ReadBytes(*MakeGifReader(), Cut(whole, 10), bitmap));
  }
}

// Cut at every byte, a frame reads as nothing, or as the whole file's with
// white for the rest and the early end said, or whole.
TEST(GifReader, EveryCutKeepsOnlyWhatTheFileHolds) {
  struct Case {
    const char* what;
    std::vector<GifFrame> frames;
    bool rowsThenWhite;  // frames not interlaced
  };
  const Case cases[] = {
      {"single", {Busy(0, 0, 60, 40, false)}, true},
      {"animated, interlaced frames", {Busy(0, 0, 60, 40, true), Busy(5, 8, 40, 30, true)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes whole = MakeGif(60, 40, DarkPalette(), c.frames);
    for (int frame = 0; frame < static_cast<int>(c.frames.size()); ++frame) {
      SCOPED_TRACE(frame);
      Bitmap reference;
      ImageParams params;
      params.FrameIndex = frame;
      ASSERT_TRUE(ReadBytes(*MakeGifReader(), whole, reference, &params));
      const CutSweep sweep = SweepCuts(whole, 0, reference, c.rowsThenWhite,
                                       [frame](const Bytes& cut, Bitmap& bitmap, bool& endedEarly) {
                                         ImageParams p;
                                         p.FrameIndex = frame;
                                         const bool ok =
                                             ReadBytes(*MakeGifReader(), cut, bitmap, &p);
                                         endedEarly = p.EndedEarly;
                                         return ok;
                                       });
      ExpectNoBadCut(sweep);
      EXPECT_GT(sweep.endedEarly, 0);
      EXPECT_GT(sweep.whole, 0);
    }
  }
}

}  // namespace
}  // namespace pictavo

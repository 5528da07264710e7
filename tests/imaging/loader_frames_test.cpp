#include <fcntl.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>

#include "base/file_descriptor.h"
#include "imaging/byte_source.h"
#include "imaging/image_reader.h"
#include "support/formats_test_util.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

const std::vector<uint8_t> kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

GifFrame Fill(int left, int top, int width, int height, uint8_t index, int disposal,
              int transparent = -1) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.disposal = disposal;
  f.transparent = transparent;
  f.index = [index](int, int) { return index; };
  return f;
}

// Restores, clears and transparency, so that a frame depends on all before it.
Bytes DisposingGif() {
  GifFrame see = Fill(0, 0, 4, 4, 3, 0, 0);
  see.index = [](int x, int) { return static_cast<uint8_t>(x < 2 ? 0 : 3); };
  return MakeGif(4, 4, kPalette,
                 {Fill(0, 0, 4, 4, 1, 1), Fill(0, 0, 2, 4, 2, 2), Fill(1, 1, 2, 2, 3, 3), see,
                  Fill(2, 0, 2, 2, 2, 0)});
}

Bytes ThreePageTiff() {
  std::vector<TiffPage> pages;
  for (int page = 0; page < 3; ++page) {
    TiffPage p;
    p.width = 5 + page;
    p.height = 3;
    p.sample = [page](int x, int, int c) { return static_cast<uint16_t>(page * 60 + x * 9 + c); };
    pages.push_back(p);
  }
  return MakeTiff(pages);
}

bool SamePixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() ||
      a.GetPixelFormat() != b.GetPixelFormat() || a.HasAlpha() != b.HasAlpha())
    return false;
  // Whole bytes of each row; the padding after them holds nothing.
  const size_t bytes = static_cast<size_t>(a.Width()) * a.BitsPerPixel() / 8;
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) return false;
  }
  return !a.HasAlpha() || SamePixels(*a.AlphaChannelIfAny(), *b.AlphaChannelIfAny());
}

// Frames handed out in order by one open decoder are the frames a load of
// each alone gives, whichever frames are passed over; an earlier frame or
// another file starts over.
TEST(LoaderFrames, FramesInOrderMatchSingleLoads) {
  TempDir dir;
  WriteFileBytes(dir.File("anim.gif"), DisposingGif());
  WriteFileBytes(dir.File("pages.tif"), ThreePageTiff());
  struct Case {
    const char* file;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {"anim.gif", {0, 1, 2, 3, 4}}, {"anim.gif", {1, 3}},     {"anim.gif", {4, 2, 3}},
      {"anim.gif", {3, 3}},          {"pages.tif", {0, 1, 2}}, {"pages.tif", {2, 0, 1}},
  };
  for (const Case& c : cases) {
    FrameCursor cursor;
    for (int frame : c.frames) {
      SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(frame));
      Bitmap alone, inOrder;
      ImageParams aloneParams, params;
      aloneParams.FrameIndex = params.FrameIndex = frame;
      ASSERT_TRUE(ReadImageFile(alone, dir.File(c.file), aloneParams, true));
      ASSERT_FALSE(cursor.Load(inOrder, dir.File(c.file), params));
      EXPECT_TRUE(SamePixels(alone, inOrder));
      EXPECT_EQ(params.SourceWidth, aloneParams.SourceWidth);
    }
  }
  // Past the last frame, then back to a good one.
  FrameCursor cursor;
  Bitmap bitmap;
  ImageParams params;
  params.FrameIndex = 5;
  const auto error = cursor.Load(bitmap, dir.File("anim.gif"), params);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Reason, ReadFailure::NoSuchFrame);
  params.FrameIndex = 1;
  EXPECT_FALSE(cursor.Load(bitmap, dir.File("pages.tif"), params));
  EXPECT_EQ(bitmap.Width(), 6);
}

// A GIF of one-pixel frames, written directly: 15 bytes a frame.
Bytes TinyFrameGif(int frames) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  for (int i = 0; i < frames; ++i) {
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
  }
  gif.push_back(0x3B);
  return gif;
}

// Multi-frame files are counted and read up to the frame cap, as TIFF is.
TEST(LoaderFrames, GifFramesStopAtTheCap) {
  TempDir dir;
  struct Case {
    int frames;
    int counted;
  };
  for (const Case& c :
       {Case{3, 3}, Case{kMaxFrames, kMaxFrames}, Case{kMaxFrames + 5, kMaxFrames}}) {
    SCOPED_TRACE(c.frames);
    const std::string path = dir.File("tiny.gif");
    WriteFileBytes(path, TinyFrameGif(c.frames));
    EXPECT_EQ(FrameCount(path), c.counted);
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = c.counted;
    const auto error = LoadImageFile(bitmap, path, params, true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Reason, ReadFailure::NoSuchFrame);
  }
}

// A large uncompressed gray TIFF whose pixels are a hole in the file and
// whose directory sits at its end, as many writers place it.
void WriteSparseTiff(const std::string& path, uint32_t width, uint32_t height) {
  const uint64_t data = uint64_t{width} * height;
  const uint64_t ifd = 8 + data;
  Bytes head = {'I', 'I', 42, 0};
  PutLE32(head, static_cast<uint32_t>(ifd));
  Bytes dir;
  const uint32_t entries[][3] = {
      {256, 4, width}, {257, 4, height}, {258, 3, 8},
      {259, 3, 1},     {262, 3, 1},      {273, 4, 8},
      {277, 3, 1},     {278, 4, height}, {279, 4, static_cast<uint32_t>(data)}};
  PutLE16(dir, 9);
  for (const auto& e : entries) {
    PutLE16(dir, e[0]);
    PutLE16(dir, e[1]);
    PutLE32(dir, 1);
    PutLE32(dir, e[2]);
  }
  PutLE32(dir, 0);
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_TRUE(fd.Valid());
  ASSERT_EQ(::pwrite(fd.Get(), head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::pwrite(fd.Get(), dir.data(), dir.size(), static_cast<off_t>(ifd)),
            static_cast<ssize_t>(dir.size()));
}

// Counting and probing read the headers they need, not the pixels.
TEST(LoaderFrames, ProbingALargeFileReadsOnlyItsHeaders) {
  TempDir dir;
  const std::string path = dir.File("large.tif");
  WriteSparseTiff(path, 10000, 10000);
  FileSource source(path);
  ASSERT_TRUE(source.Valid());
  const FrameProbe probe = ProbeImageSource(source, "tif", 0);
  EXPECT_EQ(probe.FrameCount, 1);
  EXPECT_EQ(probe.Width, 10000);
  EXPECT_EQ(probe.Height, 10000);
  EXPECT_LT(source.BytesRead(), 512u * 1024);
  EXPECT_EQ(FrameCount(path), 1);
}

// The header tells the frame's size without a decode.
TEST(LoaderFrames, ProbeTellsTheFrameSizeFromTheHeader) {
  TempDir dir;
  JpegOptions jpeg;
  jpeg.width = 24;
  jpeg.height = 16;
  PngOptions png;
  png.width = 6;
  png.height = 4;
  png.sample = [](int x, int, int) { return static_cast<uint16_t>(x); };
  WriteFileBytes(dir.File("photo.jpg"), MakeJpeg(jpeg));
  WriteFileBytes(dir.File("image.png"), MakePng(png));
  WriteFileBytes(dir.File("anim.gif"), DisposingGif());
  WriteFileBytes(dir.File("pages.tif"), ThreePageTiff());
  struct Case {
    const char* name;
    int frame;
    int frames;
    int width;
    int height;
  };
  const Case cases[] = {
      {"photo.jpg", 0, 1, 24, 16}, {"image.png", 0, 1, 6, 4}, {"anim.gif", 0, 5, 4, 4},
      {"pages.tif", 1, 3, 6, 3},   {"pages.tif", 3, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(c.frame));
    const FrameProbe probe = ProbeImageFile(dir.File(c.name), c.frame);
    EXPECT_EQ(probe.FrameCount, c.frames);
    EXPECT_EQ(probe.Width, c.width);
    EXPECT_EQ(probe.Height, c.height);
  }
}

}  // namespace
}  // namespace pictavo::test

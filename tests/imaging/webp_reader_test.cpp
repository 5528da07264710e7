/*
 * Checks the WebP reader against files made on the spot with libwebp: a lossless still with
 * partial alpha, a three-frame animation, and cut or corrupted copies. Each test encodes bytes
 * with EncodeLossless or EncodeAnimation, then reads them through FrameCount, Probe, ReadFrame or
 * a sequence from OpenSequence. It compares sizes, pixels, alpha and failures. Frame indices run
 * from 0, so asking for the frame count itself must fail.
 */
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "imaging/byte_source.h"
#include "support/formats_test_util.h"

namespace pictavo::test {
namespace {

Bytes EncodeLossless(int width, int height, const Bytes& rgba) {
  uint8_t* out = nullptr;
  // The stride is width * 4 because the rows are packed RGBA with no padding. The encoder
  // allocates the output, so it is copied out and released with WebPFree.
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// An animation of solid lossless frames of 4 x 4, 100 ms apart.
Bytes EncodeAnimation(const std::vector<Bytes>& frameColours) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(4, 4, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const Bytes& colour : frameColours) {
    Bytes rgba;
    // Repeats the four bytes of one RGBA colour 16 times, filling the 4 x 4 frame with a single
    // colour.
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = picture.height = 4;
    // The stride of 16 is four pixels of four bytes each.
    WebPPictureImportRGBA(&picture, rgba.data(), 16);
    EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // A null frame closes the animation at the running timestamp, which gives the last frame its 100
  // ms like the others.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
  Bytes bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

TEST(WebpReader, StillImageWithAlpha) {
  // Two rows of three pixels: pixel (1, 0) has alpha 0 and pixel (1, 1) has alpha 128, so alpha
  // must survive the read.
  const Bytes rgba = {255, 0,  0,  255, 0,  255, 0,  0,   0,  0,  255, 255,
                      10,  20, 30, 255, 40, 50,  60, 128, 70, 80, 90,  255};
  const Bytes webp = EncodeLossless(3, 2, rgba);
  auto reader = MakeWebpReader();
  EXPECT_EQ(reader->FrameCount(View(webp)), 1);
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*reader, webp, bitmap, params));
  // The format stays 24-bit RGB even with alpha present; alpha is checked on its own through
  // AlphaAt.
  EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
  EXPECT_EQ(params.SourceWidth, 3);
  EXPECT_EQ(params.SourceHeight, 2);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(bitmap, 2, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelAt(bitmap, 1, 1), (Rgb{40, 50, 60}));
  EXPECT_EQ(AlphaAt(bitmap, 1, 0), 0);
  EXPECT_EQ(AlphaAt(bitmap, 1, 1), 128);
  EXPECT_EQ(AlphaAt(bitmap, 0, 0), 255);
  // A still has only frame 0.
  EXPECT_FALSE(ReadFrame(*reader, webp, bitmap, params, 1));

  const Bytes opaque = EncodeLossless(1, 1, {1, 2, 3, 255});
  ASSERT_TRUE(ReadFrame(*reader, opaque, bitmap, params));
  // A file whose every alpha is 255 yields a bitmap without alpha.
  EXPECT_FALSE(bitmap.HasAlpha());
}

TEST(WebpReader, EveryAnimationFrame) {
  const std::vector<Bytes> colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  const Bytes webp = EncodeAnimation(colours);
  auto reader = MakeWebpReader();
  ASSERT_EQ(reader->FrameCount(View(webp)), 3);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*reader, webp, bitmap, params, frame));
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(PixelAt(bitmap, 3, 3),
              (Rgb{colours[frame][0], colours[frame][1], colours[frame][2]}));
  }
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*reader, webp, bitmap, params, 3));
  // In order from one decoder, passing over frame 1.
  const auto sequence = reader->OpenSequence(View(webp), DecodeRequest{});
  // Frame 1 is never asked for, so Next must step over it on the same decoder.
  for (int frame : {0, 2}) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(sequence->Next(frame, bitmap));
    EXPECT_EQ(PixelAt(bitmap, 3, 3),
              (Rgb{colours[frame][0], colours[frame][1], colours[frame][2]}));
  }
  const DecodeResult past = sequence->Next(3, bitmap);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.Error->Reason, ReadFailure::NoSuchFrame);
}

// The probe walks chunk headers and agrees with a full parse.
TEST(WebpReader, ProbeCountsFramesFromChunkHeaders) {
  const Bytes still = EncodeLossless(5, 3, Bytes(5 * 3 * 4, 200));
  const Bytes animation = EncodeAnimation({{255, 0, 0, 255}, {0, 255, 0, 255}});
  struct Case {
    const char* what;
    Bytes bytes;
    int frames, width, height;
  };
  const Case cases[] = {
      {"still", still, 1, 5, 3},
      {"animation", animation, 2, 4, 4},
      {"cut animation", Bytes(animation.begin(), animation.end() - 10), 0, 0, 0},
      {"cut still", Bytes(still.begin(), still.begin() + 20), 0, 0, 0},
  };
  auto reader = MakeWebpReader();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(View(c.bytes));
    const FrameProbe probe = reader->Probe(source, 0);
    EXPECT_EQ(probe.FrameCount, c.frames);
    EXPECT_EQ(probe.FrameCount, reader->FrameCount(View(c.bytes)));
    EXPECT_EQ(probe.Width, c.width);
    EXPECT_EQ(probe.Height, c.height);
  }
}

TEST(WebpReader, DamagedFilesFail) {
  Bytes rgba(64 * 64 * 4);
  uint32_t seed = 1;
  // Pseudo-random pixels keep the lossless output large, so the cuts and flipped bytes below land
  // inside compressed data. The ASSERT_GT checks that bytes 30 to 59 exist.
  for (uint8_t& v : rgba) v = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  const Bytes good = EncodeLossless(64, 64, rgba);
  std::vector<Bytes> bad;
  bad.emplace_back(good.begin(), good.begin() + good.size() / 2);
  // Only the first 12 bytes: the RIFF header with no chunks after it.
  bad.emplace_back(good.begin(), good.begin() + 12);
  Bytes magic = good;
  magic[8] = 'X';
  bad.push_back(magic);
  ASSERT_GT(good.size(), 200u);
  Bytes data = good;
  for (size_t i = 30; i < 60; ++i) data[i] ^= 0x5A;
  bad.push_back(data);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeWebpReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  // A pixel limit one below 64 x 64 makes the good file fail.
  EXPECT_FALSE(ReadFrame(*MakeWebpReader(), good, bitmap, params, 0, 64 * 64 - 1));
}

}  // namespace
}  // namespace pictavo::test

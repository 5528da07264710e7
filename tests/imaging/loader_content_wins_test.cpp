/*
 * Checks that content, not the file name extension, decides the format. It builds WebP, AVIF, DDS,
 * DNG and PNG files in memory, plus a HEIC from test data, and gives each a name with another
 * format's extension. It then expects detection, frame counting and loading to follow the bytes. A
 * second test runs every format-table reader that has its own recognition test over the same files
 * and over an empty source.
 */
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <webp/encode.h>

#include "imaging/byte_source.h"
#include "imaging/format_detection.h"
#include "imaging/format_table.h"
#include "imaging/image_reader.h"
#include "support/formats_test_util.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// RGBA bytes, four per pixel, with alpha always 255.
Bytes SolidRgba(int width, int height, Rgb colour) {
  Bytes rgba;
  for (int i = 0; i < width * height; ++i)
    rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, 255});
  return rgba;
}

Bytes MakeWebp(int width, int height) {
  const Bytes rgba = SolidRgba(width, height, {200, 30, 30});
  uint8_t* out = nullptr;
  // libwebp allocates out; its bytes are copied and then released with WebPFree.
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// libheif writer callback: appends each chunk to the Bytes passed as user data and reports
// success.
heif_error Collect(heif_context*, const void* data, size_t size, void* user) {
  auto* out = static_cast<Bytes*>(user);
  out->insert(out->end(), static_cast<const uint8_t*>(data),
              static_cast<const uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// Returns empty bytes when no AV1 encoder is available, which the caller's non-empty assertion
// then catches. Every pixel is 128 in all three channels.
Bytes MakeAvif(int width, int height) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  Bytes out;
  if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code ==
      heif_error_Ok) {
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Fills only width * 3 bytes of each row, since stride may be larger.
    for (int y = 0; y < height; ++y) std::fill_n(plane + y * stride, width * 3, uint8_t{128});
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    heif_image_release(image);
    heif_encoder_release(encoder);
    // Writer API version 1 with Collect, so the encoded file is gathered into out.
    heif_writer writer{1, Collect};
    heif_context_write(context, &writer, &out);
  }
  heif_context_free(context);
  return out;
}

// An uncompressed 32-bit DirectDraw surface.
Bytes MakeDds(int width, int height) {
  Bytes b;
  Append(b, "DDS ");
  PutLE32(b, 124);
  PutLE32(b, 0x1007);
  PutLE32(b, height);
  PutLE32(b, width);
  // Zero-fills the header up to the pixel-format block at offset 76.
  b.resize(4 + 72, 0);
  PutLE32(b, 32);
  PutLE32(b, 0x40);  // RGB
  PutLE32(b, 0);
  PutLE32(b, 32);
  // The masks put red, green and blue in the upper three bytes of each little-endian pixel, with
  // no alpha mask.
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0u}) PutLE32(b, mask);
  // Pixel data starts at 128, which is 4 magic bytes plus the 124-byte header; each pixel is four
  // bytes of 0x80.
  b.resize(128, 0);
  b.resize(b.size() + 4u * width * height, 0x80);
  return b;
}

struct Named {
  const char* name;
  Bytes bytes;
  FormatId format;
  int width;
  int height;
};

std::vector<Named> FilesUnderOtherNames(TempDir& dir) {
  PngOptions png;
  png.width = 6;
  png.height = 4;
  png.sample = [](int x, int y, int c) { return static_cast<uint16_t>(x * 40 + y * 3 + c); };
  // Each entry pairs a wrongly named file with the format and source size that content detection
  // should find; an AVIF is expected as FormatId::Heif.
  return {
      {"webp-named-as.jpg", MakeWebp(7, 5), FormatId::Webp, 7, 5},
      {"avif-named-as.jpg", MakeAvif(16, 8), FormatId::Heif, 16, 8},
      {"heic-named-as.png", ReadFileBytes(DataPath("heif/two_images_red_then_green.heic")),
       FormatId::Heif, 64, 64},
      {"dds-named-as.jpg", MakeDds(3, 2), FormatId::Dds, 3, 2},
      {"dng-named-as.jpg", MakeDng(dir.File("source.dng"), 32, 24), FormatId::CameraRaw, 32, 24},
      {"png-named-as.tif", MakePng(png), FormatId::Png, 6, 4},
  };
}

// Content wins over the name for the formats whose readers recognise their
// own files (no fixed signature test).
TEST(LoaderContent, FilesUnderAnotherFormatsExtensionLoadByContent) {
  TempDir dir;
  for (const Named& c : FilesUnderOtherNames(dir)) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = dir.File(c.name);
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(DetectFormat(path, DetectMode::Content), TypeCodeOf(c.format));
    EXPECT_GE(FrameCount(path), 1);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadImageFile(bitmap, path, params, true));
    EXPECT_EQ(params.SourceWidth, c.width);
    EXPECT_EQ(params.SourceHeight, c.height);
  }
}

// A reader's own test claims its files and nothing else of the set.
TEST(LoaderContent, EachReaderRecognisesOnlyItsOwnFiles) {
  TempDir dir;
  const std::vector<Named> files = FilesUnderOtherNames(dir);
  for (const FormatDescriptor& row : FormatTable()) {
    if (!row.ReaderRecognizes || !row.MakeReader) continue;
    const auto reader = row.MakeReader();
    for (const Named& file : files) {
      SCOPED_TRACE(std::string(row.Description) + " on " + file.name);
      MemorySource source(View(file.bytes));
      // A reader claims a file exactly when the file's format is its own row's Id.
      EXPECT_EQ(reader->Recognizes(source), file.format == row.Id);
    }
    // No reader may claim an empty source.
    MemorySource empty(ByteView{});
    EXPECT_FALSE(reader->Recognizes(empty));
  }
}

}  // namespace
}  // namespace pictavo::test

/*
 * Tests the HEIF reader on HEIC files loaded from test data and on AVIF files encoded here with
 * libheif. The tests check that each top-level image is read as its own frame and that alpha is
 * kept. They also check that cut or relabelled files fail, and that regression files are refused:
 * one whose grid canvas is huge, one whose grid can't be located, and one that trips a decoder
 * assertion. EncodeHeif fills solid images into one libheif context and serialises the whole file
 * through CollectBytes. Near allows for lossy coding when colours are compared.
 */
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdlib>

#include "imaging/readers/heif_canvas.h"
#include "imaging/readers/isolated_run.h"
#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// libheif calls this writer with chunks of the file in order, and each chunk is appended to the
// Bytes passed as user; it always reports success.
heif_error CollectBytes(heif_context*, const void* data, size_t size, void* user) {
  auto* out = static_cast<Bytes*>(user);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// Colour of one solid image; a only reaches the lower rows, and only when alpha is written.
struct Solid {
  uint8_t r, g, b, a;
};

// A file with one top-level image per colour, each 64 x 64 and solid; the
// second half of every image's rows get alpha a when withAlpha.
Bytes EncodeHeif(heif_compression_format format, const std::vector<Solid>& images, bool withAlpha) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  // Without an encoder for the format the result is empty, which each test catches with
  // ASSERT_FALSE(file.empty()).
  if (heif_context_get_encoder_for_format(context, format, &encoder).code != heif_error_Ok) {
    heif_context_free(context);
    return {};
  }
  // High quality keeps decoded colours within the 6 per channel that Near allows.
  heif_encoder_set_lossy_quality(encoder, 95);
  for (const Solid& s : images) {
    heif_image* image = nullptr;
    heif_image_create(64, 64, heif_colorspace_RGB,
                      withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                      &image);
    // One interleaved plane holds every channel, so pixel x of row y starts at y * stride + x *
    // channels; with RGBA, x = 10 starts at byte 40 of its row.
    heif_image_add_plane(image, heif_channel_interleaved, 64, 64, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = withAlpha ? 4 : 3;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = plane + y * stride + x * channels;
        p[0] = s.r;
        p[1] = s.g;
        p[2] = s.b;
        // Rows 0 to 31 stay opaque and rows 32 to 63 take s.a, which gives the half-transparent
        // images.
        if (withAlpha) p[3] = y < 32 ? 255 : s.a;
      }
    }
    // Each encoded image is added to the same context, so the order of images is the frame order
    // the tests expect.
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    heif_image_release(image);
  }
  heif_encoder_release(encoder);
  Bytes out;
  // The first field is the writer API version; &out becomes the user pointer given to
  // CollectBytes.
  heif_writer writer{1, CollectBytes};
  heif_context_write(context, &writer, &out);
  heif_context_free(context);
  return out;
}

bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

// HEVC fixtures are committed files (the HEVC encoder keeps memory of its
// own after use); AVIF ones are made here.
Bytes HeicFixture(const std::string& name) { return ReadFileBytes(DataPath("heif/" + name)); }

TEST(HeifReader, TopLevelImagesAreFramesInHeicAndAvif) {
  std::vector<std::pair<const char*, Bytes>> files = {
      {"HEIC", HeicFixture("two_images_red_then_green.heic")}};
  // AVIF is added only when AV1 can be both encoded and decoded; otherwise only the HEIC fixture
  // is tested.
  if (heif_have_encoder_for_format(heif_compression_AV1) &&
      heif_have_decoder_for_format(heif_compression_AV1))
    files.emplace_back(
        "AVIF", EncodeHeif(heif_compression_AV1, {{200, 40, 40, 255}, {40, 200, 40, 255}}, false));
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(file.empty());
    auto reader = MakeHeifReader();
    ASSERT_EQ(reader->FrameCount(View(file)), 2);
    Bitmap bitmap;
    ImageParams params;
    // Frame 1 is read before frame 0 with the same reader and bitmap, so which frame comes back
    // depends only on the index passed.
    ASSERT_TRUE(ReadFrame(*reader, file, bitmap, params, 1));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(bitmap.Width(), 64);
    EXPECT_EQ(params.SourceHeight, 64);
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), Rgb{40, 200, 40})) << PixelAt(bitmap, 10, 10);
    EXPECT_FALSE(bitmap.HasAlpha());
    ASSERT_TRUE(ReadFrame(*reader, file, bitmap, params, 0));
    EXPECT_TRUE(Near(PixelAt(bitmap, 10, 10), Rgb{200, 40, 40})) << PixelAt(bitmap, 10, 10);
    // Two images give frames 0 and 1, so index 2 must fail.
    EXPECT_FALSE(ReadFrame(*reader, file, bitmap, params, 2));
  }
}

TEST(HeifReader, AlphaAndDamage) {
  const Bytes file = HeicFixture("blue_lower_half_transparent.heic");
  ASSERT_FALSE(file.empty());
  Bitmap bitmap;
  ImageParams params;
  ASSERT_TRUE(ReadFrame(*MakeHeifReader(), file, bitmap, params));
  ASSERT_TRUE(bitmap.HasAlpha());
  EXPECT_TRUE(Near(PixelAt(bitmap, 5, 5), Rgb{10, 20, 200})) << PixelAt(bitmap, 5, 5);
  // Row 5 lies in the opaque upper half and row 60 in the transparent lower half; the margins of 5
  // allow for lossy alpha.
  EXPECT_GE(AlphaAt(bitmap, 5, 5), 250);
  EXPECT_LE(AlphaAt(bitmap, 5, 60), 5);

  std::vector<Bytes> bad;
  bad.emplace_back(file.begin(), file.begin() + file.size() / 2);
  bad.emplace_back(file.begin(), file.begin() + 16);
  Bytes brand = file;
  // Bytes 0 to 3 are the first box's size, so byte 4 is the first letter of its type; an 'x' there
  // means the file no longer starts with ftyp.
  brand[4] = 'x';  // the ftyp box
  bad.push_back(brand);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(ReadFrame(*MakeHeifReader(), bad[i], bitmap, params));
  }
  // The last argument is a pixel limit one below the image's 4096 pixels, so the read must be
  // refused.
  EXPECT_FALSE(ReadFrame(*MakeHeifReader(), file, bitmap, params, 0, 64 * 64 - 1));
}

// A 525-byte file whose grid declares a 28009 x 28005 canvas while its image
// size property says 64 x 64: the decoder would allocate gigabytes.
TEST(HeifReader, GridCanvasCountsAgainstThePixelLimit) {
  const Bytes file = ReadFileBytes(DataPath("../regress/heif/grid_canvas_of_784_megapixels.heic"));
  ASSERT_FALSE(file.empty());
  // The canvas comes from the grid description, not from the 64 x 64 size property: 28009 * 28005
  // is about 784 million pixels.
  EXPECT_EQ(formats::LargestDerivedCanvas(View(file)), 28009ull * 28005);
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*MakeHeifReader(), file, bitmap, params));
  const Bytes plain = HeicFixture("two_images_red_then_green.heic");
  // A file without a grid image reports no derived canvas.
  EXPECT_EQ(formats::LargestDerivedCanvas(View(plain)), 0u);
  // A grid whose description lies past the end of the data box: the decoder
  // read a canvas of its own making (and allocated gigabytes).
  const Bytes misplaced =
      ReadFileBytes(DataPath("../regress/heif/grid_description_outside_its_data.heic"));
  ASSERT_FALSE(misplaced.empty());
  // When the grid description can't be found, the canvas is reported as unknown and reading is
  // still refused.
  EXPECT_EQ(formats::LargestDerivedCanvas(View(misplaced)), formats::kUnknownCanvas);
  EXPECT_FALSE(ReadFrame(*MakeHeifReader(), misplaced, bitmap, params));
}

// libheif asserts on this file and would stop the process.
TEST(HeifReader, FileThatFailsTheDecodersAssertionFailsPlainly) {
  // The assertion would end the test process itself, so the test runs only when decoding happens
  // apart from it.
  if (!formats::DecodersRunIsolated()) GTEST_SKIP() << "this build decodes in-process";
  const Bytes file =
      ReadFileBytes(DataPath("../regress/heif/derived_image_without_its_item_info.heic"));
  ASSERT_FALSE(file.empty());
  Bitmap bitmap;
  ImageParams params;
  EXPECT_FALSE(ReadFrame(*MakeHeifReader(), file, bitmap, params));
  // A good file still reads after the failed one, so a decoder that stops on a bad file doesn't
  // block later reads.
  EXPECT_TRUE(
      ReadFrame(*MakeHeifReader(), HeicFixture("two_images_red_then_green.heic"), bitmap, params));
}

}  // namespace
}  // namespace pictavo::test

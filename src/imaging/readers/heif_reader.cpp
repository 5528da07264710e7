// HEIF and AVIF through libheif: every top-level image is a frame. libheif
// stops the process on some inconsistent files (failed assertions), so it
// works in a child process.

#include <libheif/heif.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/byte_source.h"
#include "imaging/readers/formats_support.h"
#include "imaging/readers/heif_canvas.h"
#include "imaging/readers/isolated_run.h"

namespace pictavo {
namespace {

// libheif reports through returned error records; this is the one place
// that turns them into success or failure.
bool Ok(const heif_error& error) { return error.code == heif_error_Ok; }

// Deadline in seconds for every helper run, both frame counting and decoding; a helper still
// working when it passes is killed and the run fails.
constexpr int kChildSeconds = 60;

// These deleters let each unique_ptr release its libheif object with the matching libheif call, so
// every early return in DecodeFrame and Open frees what was made so far.
struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

using Context = std::unique_ptr<heif_context, ContextDeleter>;

// Returns nullptr for an empty view, a failed allocation or a file libheif cannot parse. The bytes
// are read without a copy, so the file's memory must outlive the returned context.
Context Open(ByteView file) {
  if (!file.data || file.size == 0) return nullptr;
  Context context(heif_context_alloc());
  if (!context) return nullptr;
  // With a limit of 0, libheif starts no extra decoding threads.
  heif_context_set_max_decoding_threads(context.get(), 0);
  if (!Ok(heif_context_read_from_memory_without_copy(context.get(), file.data, file.size, nullptr)))
    return nullptr;
  return context;
}

// Decodes top-level image `frame` as red, green, blue (and alpha) rows.
// Runs in the helper.
bool DecodeFrame(heif_context* context, int frame, uint64_t maxPixels,
                 formats::IsolatedFrame& out) {
  // The index is checked against the count before the id list is fetched; the list call must then
  // return exactly that many ids, or ids[frame] could be unset.
  const int count = heif_context_get_number_of_top_level_images(context);
  if (frame < 0 || frame >= count) return false;
  std::vector<heif_item_id> ids(count);
  if (heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count) != count)
    return false;
  heif_image_handle* rawHandle = nullptr;
  if (!Ok(heif_context_get_image_handle(context, ids[frame], &rawHandle))) return false;
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
  // The declared size is checked before anything is decoded, so an oversized frame is refused
  // before libheif allocates it; the decoded size is checked again below.
  if (!FrameFits(heif_image_handle_get_width(handle.get()),
                 heif_image_handle_get_height(handle.get()), maxPixels))
    return false;
  const bool hasAlpha = heif_image_handle_has_alpha_channel(handle.get());

  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
  if (!options) return false;
  // Images deeper than 8 bits come back as 8-bit samples, so each channel is one byte, as
  // IsolatedFrame's pixels expect.
  options->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  if (!Ok(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get())))
    return false;
  std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
  const int32_t width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int32_t height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int channels = hasAlpha ? 4 : 3;
  // The stride must hold a full row, or the copy below would read past it; for example, 100 RGBA
  // pixels need a stride of at least 400.
  if (!plane || width <= 0 || height <= 0 || stride < width * channels ||
      !FrameFits(width, height, maxPixels))
    return false;
  out.Width = width;
  out.Height = height;
  out.Channels = static_cast<uint8_t>(channels);
  // Rows are copied one by one to drop any padding beyond width * channels, so the output is
  // tightly packed; a 3x2 RGB frame gives 18 bytes.
  const size_t rowBytes = static_cast<size_t>(width) * channels;
  out.Pixels.resize(rowBytes * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = plane + static_cast<size_t>(y) * stride;
    std::copy(row, row + rowBytes, out.Pixels.data() + rowBytes * y);
  }
  return true;
}

// The file-type box that names the brand comes first and is short.
constexpr size_t kBrandBytes = 512;

class HeifReader : public FormatReader {
 public:
  // The brand alone decides; libheif's box parser stays out of this process.
  bool Recognizes(ByteSource& source) const override {
    // A file shorter than kBrandBytes gives a shorter head, and the whole of it is checked.
    const std::vector<uint8_t> head = ReadRange(source, 0, kBrandBytes);
    return heif_check_filetype(head.data(), static_cast<int>(head.size())) ==
           heif_filetype_yes_supported;
  }

  int FrameCount(ByteView file) const override {
    const auto reply =
        formats::RunIsolatedDecode(formats::IsolatedDecoder::Heif, file, {}, kChildSeconds);
    // A failed run or a negative count both give 0 frames.
    return reply && reply->Frames > 0 ? reply->Frames : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, {}, detail);
  }

  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      CancelToken cancel, std::string& /*detail*/) const override {
    // This check runs before any helper is spawned. kUnknownCanvas is UINT64_MAX, so such a file
    // is refused under any limit below that; a file without grids or overlays gives 0 and passes.
    if (params.FrameIndex < 0 || formats::LargestDerivedCanvas(file) > maxPixels) return false;
    formats::IsolatedRequest request;
    request.Frame = params.FrameIndex;
    request.MaxPixels = maxPixels;
    const auto frame = formats::RunIsolatedDecode(formats::IsolatedDecoder::Heif, file, request,
                                                  kChildSeconds, cancel);
    // PutIsolatedFrame allocates the bitmap under the same maxPixels.
    return frame && formats::PutIsolatedFrame(*frame, bitmap, params, maxPixels);
  }
};

}  // namespace

// Helper-side entry: Frames is always set once the file opens, and a request for frame -1 stops
// there with no pixels and Channels left at 0.
bool formats::DecodeHeifFrame(ByteView file, const IsolatedRequest& request, IsolatedFrame& out) {
  Context context = Open(file);
  if (!context) return false;
  out.Frames = heif_context_get_number_of_top_level_images(context.get());
  if (request.Frame < 0) return true;
  return DecodeFrame(context.get(), request.Frame, request.MaxPixels, out);
}

std::unique_ptr<FormatReader> MakeHeifReader() { return std::make_unique<HeifReader>(); }

}  // namespace pictavo

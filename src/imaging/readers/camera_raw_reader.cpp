// Camera raw files through LibRaw, developed with its default settings.

#include <libraw/libraw.h>

#include <cstdio>
#include <string>

#include "imaging/byte_source.h"
#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

// Error callbacks that do nothing; each decoder made here installs them in place of LibRaw's own
// reporting.
void QuietMemory(void*, const char*, const char*) {}
void QuietData(void*, const char*, const int) {}

// Lets a unique_ptr hand processed images back to LibRaw's own release call.
struct ImageDeleter {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// LibRaw reports through return codes, callbacks and (inside) exceptions:
// this opens a decoder on the bytes with its messages silenced, or fails.
std::unique_ptr<LibRaw> Open(ByteView file) {
  // Null or empty input fails before any decoder is built.
  if (!file.data || file.size == 0) return nullptr;
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->set_memerror_handler(QuietMemory, nullptr);
  raw->set_dataerror_handler(QuietData, nullptr);
  // Any exception from LibRaw while opening counts as failure.
  try {
    if (raw->open_buffer(const_cast<uint8_t*>(file.data), file.size) != LIBRAW_SUCCESS)
      return nullptr;
  } catch (...) {
    return nullptr;
  }
  return raw;
}

// LibRaw reading through a byte source, so that telling a raw file by its
// headers does not read the whole file.
class SourceStream final : public LibRaw_abstract_datastream {
 public:
  // Reads go to the source at an offset the stream tracks itself, so the source must outlive the
  // stream.
  explicit SourceStream(ByteSource& source) : m_source(source) {}
  int valid() override { return 1; }
  int read(void* out, size_t size, size_t count) override {
    if (size == 0 || count == 0) return 0;
    // Clamps the item count so size * count cannot overflow.
    if (count > SIZE_MAX / size) count = SIZE_MAX / size;
    // The position passes every byte read, but only whole items are reported. Example: items of 4
    // with 10 bytes read advance the position by 10 and report 2.
    const size_t done = m_source.ReadAt(m_position, out, size * count);
    m_position += done;
    return static_cast<int>(done / size);
  }
  // SEEK_SET measures from 0. Targets past the end are accepted; only negative ones fail with −1.
  int seek(INT64 offset, int whence) override {
    INT64 base = 0;
    if (whence == SEEK_CUR) base = static_cast<INT64>(m_position);
    if (whence == SEEK_END) base = static_cast<INT64>(m_source.Size());
    const INT64 target = base + offset;
    if (target < 0) return -1;
    m_position = static_cast<uint64_t>(target);
    return 0;
  }
  INT64 tell() override { return static_cast<INT64>(m_position); }
  INT64 size() override { return static_cast<INT64>(m_source.Size()); }
  int get_char() override {
    unsigned char c;
    return read(&c, 1, 1) == 1 ? c : -1;
  }
  // Reads up to size − 1 characters, stopping after a newline or at the end, and always terminates
  // the text. Nothing read gives nullptr, so size 1 always returns nullptr.
  char* gets(char* out, int size) override {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
      const int c = get_char();
      if (c < 0) break;
      out[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    out[n] = 0;
    return n > 0 ? out : nullptr;
  }
  // One number in the text at the position, as the buffer stream does it:
  // the position then passes the number's characters.
  int scanf_one(const char* format, void* value) override {
    // Zeroed so up to 31 read characters always end in a terminator; a number longer than that is
    // cut short.
    char text[32] = {};
    const uint64_t start = m_position;
    const size_t n = m_source.ReadAt(start, text, sizeof text - 1);
    if (n == 0) return -1;
    int used = 0;
    // The appended %n records how many characters the conversion used, without changing the count
    // sscanf returns.
    const std::string withCount = std::string(format) + "%n";
    const int result = std::sscanf(text, withCount.c_str(), value, &used);
    // Without a match the position stays where it was.
    if (result > 0) m_position = start + static_cast<uint64_t>(used);
    return result;
  }
  int eof() override { return m_position >= m_source.Size(); }
  void* make_jas_stream() override { return nullptr; }

 private:
  ByteSource& m_source;
  uint64_t m_position = 0;
};

class CameraRawReader : public FormatReader {
 public:
  // Opens only the headers, through a stream over the source, without unpacking. The decoder is
  // declared after the stream, so it is destroyed first.
  bool Recognizes(ByteSource& source) const override {
    if (source.Size() == 0) return false;
    SourceStream stream(source);
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_memerror_handler(QuietMemory, nullptr);
    raw->set_dataerror_handler(QuietData, nullptr);
    try {
      return raw->open_datastream(&stream) == LIBRAW_SUCCESS;
    } catch (...) {
      return false;
    }
  }

  // Builds and opens a whole decoder on the bytes just to tell one frame from none.
  int FrameCount(ByteView file) const override { return Open(file) ? 1 : 0; }

  // Only frame 0 exists. The sizes are checked before unpack, so an oversized frame fails before
  // its data is decoded.
  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    if (params.FrameIndex != 0) return false;
    std::unique_ptr<LibRaw> raw = Open(file);
    if (!raw) return false;
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    // Both the output sizes and the sensor sizes must fit within maxPixels.
    if (!FrameFits(sizes.width, sizes.height, maxPixels) ||
        !FrameFits(sizes.raw_width, sizes.raw_height, maxPixels))
      return false;
    // Processing shrinks the sizes for half-size output: keep the full ones.
    const int fullWidth = sizes.width, fullHeight = sizes.height;
    libraw_output_params_t& options = raw->imgdata.params;
    // Half size when the caller asks, 8-bit output, and the camera's white balance.
    options.half_size = params.RawHalfSize ? 1 : 0;
    options.output_bps = 8;
    options.user_flip = 0;  // frames are delivered as stored
    options.use_camera_wb = 1;
    std::unique_ptr<libraw_processed_image_t, ImageDeleter> image;
    try {
      // Unpack, process and the memory image must run in this order; any failure or exception
      // gives false.
      if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return false;
      int error = 0;
      image.reset(raw->dcraw_make_mem_image(&error));
      if (!image || error != LIBRAW_SUCCESS) return false;
    } catch (...) {
      return false;
    }
    // Only 8-bit bitmaps of one or three channels are copied.
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
        (image->colors != 1 && image->colors != 3))
      return false;
    const int width = image->width, height = image->height;
    // Ensures the data holds width × height × channels bytes before copying, e.g. 4000 × 3000 × 3
    // = 36,000,000.
    if (static_cast<uint64_t>(width) * height * image->colors > image->data_size) return false;
    if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
      return false;
    // Rows in LibRaw's buffer are width × channels bytes apart.
    formats::StoreInterleaved(bitmap, image->data, static_cast<size_t>(width) * image->colors,
                              image->colors, false);
    // The source size is the full size kept before processing; the hint is the delivered size,
    // which is smaller with RawHalfSize.
    params.SourceWidth = fullWidth;
    params.SourceHeight = fullHeight;
    params.SizeHintWidth = width;
    params.SizeHintHeight = height;
    return true;
  }
};

}  // namespace

// Each call makes a new reader, which keeps no state between calls.
std::unique_ptr<FormatReader> MakeCameraRawReader() { return std::make_unique<CameraRawReader>(); }

}  // namespace pictavo

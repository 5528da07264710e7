// Enhanced metafiles: libemf2svg turns the records into SVG and librsvg
// draws that onto white at the metafile's own pixel size. libemf2svg trusts
// the counts and offsets inside records, so every record is first checked
// with libuemf's own record checks; librsvg stops the process on some
// drawings it cannot lay out (huge text), so the drawing is made in a child
// process.

#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// libuemf's headers use uint32_t without including its header.
#include <uemf.h>
#include <uemf_endian.h>
#include <uemf_safe.h>

#include "imaging/readers/drawing_size.h"
#include "imaging/readers/formats_support.h"
#include "imaging/readers/isolated_run.h"

#ifdef PICTAVO_DECODE_IN_PROCESS
// libemf2svg tears fontconfig down after it has matched a font, which
// fontconfig refuses with an abort while librsvg's fonts from an earlier
// drawing still hold its caches. The helper process draws one metafile and
// ends; builds that draw in their own process keep fontconfig up instead.
extern "C" void FcFini(void) {}
#endif

namespace pictavo {
namespace {

// Metafiles have no pixel size of their own; their device units are drawn
// as screen pixels.
constexpr int kRenderDpi = 96;
constexpr int kRenderSeconds = 60;
constexpr uint32_t kHeaderRecord = 1;
constexpr uint32_t kEofRecord = 14;
// libuemf's flag for reading a record's size in the file's own (little-endian) order.
constexpr int kFileByteOrder = 1;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"

struct SvgText {
  char* text = nullptr;
  size_t length = 0;
  SvgText() = default;
  SvgText(const SvgText&) = delete;
  SvgText& operator=(const SvgText&) = delete;
  ~SvgText() { free(text); }
};

struct GObjectDeleter {
  void operator()(void* object) const { g_object_unref(object); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};

// A part of the header record given by offset and length must lie inside it.
bool InsideHeader(uint32_t offset, uint64_t length, uint32_t headerSize) {
  return length == 0 || (offset >= 88 && offset + length <= headerSize);
}

// The header record must describe a file that is really there: its declared
// size fits the data, and the description and pixel format it points to lie
// inside it (libuemf's header check leaves those out).
bool PlausibleHeader(ByteView file) {
  if (!file.data || file.size < 88) return false;
  const uint8_t* h = file.data;
  const uint32_t headerSize = formats::GetU32LE(h + 4);
  const uint32_t totalSize = formats::GetU32LE(h + 48);
  if (formats::GetU32LE(h) != kHeaderRecord || formats::GetU32LE(h + 40) != kEmfSignature ||
      headerSize < 88 || headerSize > file.size || totalSize < headerSize || totalSize > file.size)
    return false;
  const uint32_t descriptionChars = formats::GetU32LE(h + 60);
  const uint32_t descriptionOffset = formats::GetU32LE(h + 64);
  // An offset with no length is read up to a terminating zero wherever that is.
  if (descriptionOffset != 0 &&
      (descriptionChars == 0 ||
       !InsideHeader(descriptionOffset, uint64_t{descriptionChars} * 2, headerSize)))
    return false;
  if (headerSize >= 100) {
    const uint32_t pixelFormatSize = formats::GetU32LE(h + 88);
    const uint32_t pixelFormatOffset = formats::GetU32LE(h + 92);
    if (!InsideHeader(pixelFormatOffset, pixelFormatSize, headerSize)) return false;
  }
  return true;
}

// Every record up to the end-of-file record lies inside the file and passes
// libuemf's checks of its internal counts and offsets.
// Record types libuemf has no check for: reserved, escapes, colour
// management and the rarely used text forms. libemf2svg draws none of them,
// and libuemf would only print a warning for each.
bool LibraryCannotCheck(uint32_t type) {
  static constexpr uint32_t kUnchecked[] = {69,  96,  97,  102, 103, 105, 106, 107, 109,
                                            110, 111, 112, 113, 117, 119, 120, 121};
  return std::find(std::begin(kUnchecked), std::end(kUnchecked), type) != std::end(kUnchecked);
}

bool RecordsAreSound(ByteView file) {
  const char* data = reinterpret_cast<const char*>(file.data);
  const char* limit = data + file.size;
  size_t at = 0;
  while (at < file.size) {
    uint32_t size = 0, type = 0;
    if (!U_emf_record_sizeok(data + at, limit, &size, &type, kFileByteOrder) || size < 8 ||
        size % 4 != 0 || (at == 0) != (type == kHeaderRecord) || type < U_EMR_MIN ||
        type > U_EMR_MAX || (!LibraryCannotCheck(type) && !U_emf_record_safe(data + at)))
      return false;
    if (type == kEofRecord) return true;
    at += size;
  }
  return false;
}

// Whether the drawing is in EMF+ records alone: their header, the first
// record of the first comment, does not say the plain records draw it all
// too, or it says so and no plain record draws anything. Those records are
// not drawn here, and would give a white page.
constexpr uint32_t kCommentRecord = 70;
constexpr uint32_t kEmfPlusIdentifier = 0x2B464D45;  // "EMF+"
constexpr uint16_t kEmfPlusHeader = 0x4001;
constexpr uint16_t kEmfPlusDual = 0x0001;

// Plain records that put something on the page: lines, curves, shapes,
// paths and regions filled or stroked, bitmaps, text and single pixels.
bool DrawsOnThePage(uint32_t type) {
  static constexpr uint32_t kDrawing[] = {2,  3,  4,  5,  6,  7,  8,   15,  42,  43, 44, 45,
                                          46, 47, 54, 55, 56, 62, 63,  64,  71,  72, 73, 74,
                                          76, 77, 78, 79, 80, 81, 83,  84,  85,  86, 87, 88,
                                          89, 90, 91, 92, 96, 97, 108, 114, 116, 118};
  return std::find(std::begin(kDrawing), std::end(kDrawing), type) != std::end(kDrawing);
}

bool OnlyEmfPlusDraws(ByteView file) {
  bool emfPlus = false, plainDrawing = false;
  size_t at = 0;
  while (at + 8 <= file.size) {
    const uint8_t* record = file.data + at;
    const uint32_t type = formats::GetU32LE(record), size = formats::GetU32LE(record + 4);
    if (size < 8 || size > file.size - at || type == kEofRecord) break;
    // Comment: type, size, data length, then the data; EMF+ data starts with
    // its identifier and then records of type, flags, size, data size.
    if (type == kCommentRecord && size >= 24 && !emfPlus &&
        formats::GetU32LE(record + 12) == kEmfPlusIdentifier) {
      const uint16_t plusType = formats::GetU16LE(record + 16);
      const uint16_t plusFlags = formats::GetU16LE(record + 18);
      if (plusType == kEmfPlusHeader && !(plusFlags & kEmfPlusDual)) return true;
      emfPlus = true;
    }
    plainDrawing = plainDrawing || DrawsOnThePage(type);
    at += size;
  }
  return emfPlus && !plainDrawing;
}

// libemf2svg reports through a plain status; this is the one place that reads it.
bool ConvertToSvg(ByteView file, SvgText& svg) {
  if (!PlausibleHeader(file) || !RecordsAreSound(file)) return false;
  generatorOptions options{};
  options.nameSpace = const_cast<char*>("");
  options.svgDelimiter = true;
  // EMF+ records in comments are left alone; files carry plain records for
  // them too, and the EMF+ parser is the less checked part.
  options.emfplus = false;
  const int ok = emf2svg(reinterpret_cast<char*>(const_cast<uint8_t*>(file.data)), file.size,
                         &svg.text, &svg.length, &options);
  return ok == 1 && svg.text && svg.length > 0;
}

// A metafile stretches a bitmap over its whole destination box; SVG keeps
// the bitmap's proportions unless told otherwise, and libemf2svg does not
// tell it. Text in CDATA sections is left as it is.
std::string StretchBitmapsToTheirBoxes(const SvgText& svg) {
  static const std::string kImage = "<image width=";
  static const std::string kStretched = "<image preserveAspectRatio=\"none\" width=";
  static const std::string kCdataStart = "<![CDATA[", kCdataEnd = "]]>";
  const std::string in(svg.text, svg.length);
  std::string out;
  out.reserve(in.size());
  size_t at = 0;
  while (at < in.size()) {
    const size_t image = in.find(kImage, at), cdata = in.find(kCdataStart, at);
    if (cdata < image) {
      const size_t end = in.find(kCdataEnd, cdata);
      const size_t next = end == std::string::npos ? in.size() : end + kCdataEnd.size();
      out.append(in, at, next - at);
      at = next;
    } else if (image != std::string::npos) {
      out.append(in, at, image - at).append(kStretched);
      at = image + kImage.size();
    } else {
      out.append(in, at, std::string::npos);
      break;
    }
  }
  return out;
}

// Draws the metafile as rows of red, green, blue, at the size asked for.
// Runs in the helper.
bool Render(ByteView file, const formats::IsolatedRequest& request, formats::IsolatedFrame& out) {
  SvgText svg;
  if (!ConvertToSvg(file, svg)) return false;
  GError* rawError = nullptr;
  const std::string drawing = StretchBitmapsToTheirBoxes(svg);
  std::unique_ptr<RsvgHandle, GObjectDeleter> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(drawing.data()), drawing.size(), &rawError));
  std::unique_ptr<GError, ErrorDeleter> error(rawError);
  if (!handle) return false;
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) return false;
  // 32767: cairo's own limit for an image surface.
  const DrawingSize size =
      DrawingSizeFor(w, h, request.HintWidth, request.HintHeight, request.MaxPixels, 32767);
  if (size.Scale <= 0) return false;
  const int32_t width = size.Width, height = size.Height;

  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  GError* renderError = nullptr;
  const bool drawn = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &renderError);
  error.reset(renderError);
  if (!drawn) return false;
  cairo_surface_flush(surface.get());

  const uint8_t* pixels = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  out.Width = width;
  out.Height = height;
  out.Channels = 3;
  out.DpiX = out.DpiY = static_cast<float>(kRenderDpi * size.Scale);
  out.Pixels.resize(static_cast<size_t>(width) * height * 3);
  uint8_t* dst = out.Pixels.data();
  for (int y = 0; y < height; ++y) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x, dst += 3) {
      dst[0] = static_cast<uint8_t>((row[x] >> 16) & 0xFF);
      dst[1] = static_cast<uint8_t>((row[x] >> 8) & 0xFF);
      dst[2] = static_cast<uint8_t>(row[x] & 0xFF);
    }
  }
  return true;
}

constexpr const char* kEmfPlusRefusal = "drawn in EMF+ records, which cannot be drawn here";

class EmfReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    return PlausibleHeader(file) && RecordsAreSound(file) ? 1 : 0;
  }

  DecodeResult Decode(ByteView file, const DecodeRequest& request, Bitmap& bitmap) const override {
    if (FrameCount(file) == 1 && OnlyEmfPlusDraws(file)) {
      DecodeResult result;
      result.Error = ReadError{ReadFailure::DecoderFailed, kEmfPlusRefusal};
      return result;
    }
    return FormatReader::Decode(file, request, bitmap);
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::string detail;
    return ReadWithDetail(file, bitmap, params, maxPixels, {}, detail);
  }

  bool ReadWithDetail(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels,
                      CancelToken cancel, std::string& detail) const override {
    if (OnlyEmfPlusDraws(file)) {
      detail = kEmfPlusRefusal;
      return false;
    }
    if (params.FrameIndex != 0 || FrameCount(file) != 1) return false;
    formats::IsolatedRequest request;
    request.Frame = 0;
    request.MaxPixels = maxPixels;
    request.HintWidth = params.SizeHintWidth;
    request.HintHeight = params.SizeHintHeight;
    const auto frame = formats::RunIsolatedDecode(formats::IsolatedDecoder::Emf, file, request,
                                                  kRenderSeconds, cancel);
    return frame && formats::PutIsolatedFrame(*frame, bitmap, params, maxPixels);
  }
};

}  // namespace

bool formats::DrawEmfFrame(ByteView file, const IsolatedRequest& request, IsolatedFrame& out) {
  if (!PlausibleHeader(file) || !RecordsAreSound(file)) return false;
  out.Frames = 1;
  if (request.Frame < 0) return true;
  return request.Frame == 0 && Render(file, request, out);
}

std::unique_ptr<FormatReader> MakeEmfReader() { return std::make_unique<EmfReader>(); }

}  // namespace pictavo

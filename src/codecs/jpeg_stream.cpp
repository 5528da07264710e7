/*
 * Encodes a Bitmap as JPEG through libjpeg and streams the bytes to a ByteSink through a
 * destination manager with a 64 KiB buffer. WriteJpegStream picks the output colour space,
 * converts the bitmap on a copy if needed, cuts the ICC profile into APP2 pieces and sets up the
 * destination. RunCompression then installs the error jump, and Compress configures libjpeg,
 * writes markers and feeds rows, converting each from blue-green-red where the output needs it. A
 * short sink write sets progress.Abort through a shared pointer, which ends the row loop and skips
 * finishing. Library errors jump back into RunCompression, which releases the compressor and
 * throws.
 */
#include "codecs/jpeg_stream.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/error.h"
#include "codecs/jpeg_dct_method.h"
#include "codecs/jpeg_errors.h"

namespace pictavo {

namespace {

// Size of the buffer libjpeg fills; each full buffer goes to the sink in one Write.
constexpr size_t kDestinationSize = 65536;
// ICC data bytes per APP2 marker, which with the 14-byte header stays within what one JPEG marker
// can carry.
constexpr size_t kIccPieceSize = 32000;
// Background the alpha channel is flattened onto.
constexpr uint32_t kWhite = 0xFFFFFF;

// libjpeg keeps only cinfo->dest, and the callbacks cast it back to this struct; abort is
// progress.Abort, shared with the row loop.
struct Destination {
  jpeg_destination_mgr manager;  // first, so that the library's pointer is ours
  ByteSink* sink;
  bool* abort;
  std::unique_ptr<JOCTET[]> buffer;
};

// After a short write nothing more goes out: the stream would have a gap.
void WriteOut(Destination& destination, size_t count) {
  // Once abort is set every later buffer is dropped, the final partial one included.
  if (count == 0 || *destination.abort) return;
  if (destination.sink->Write(destination.buffer.get(), count) < count) *destination.abort = true;
}

// Called by jpeg_start_compress; hands libjpeg the whole empty buffer.
void InitDestination(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
  destination->manager.next_output_byte = destination->buffer.get();
  destination->manager.free_in_buffer = kDestinationSize;
}

// Called only when the buffer is full, so all kDestinationSize bytes go out; returning TRUE tells
// libjpeg the space is free again, so it never suspends.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
  WriteOut(*destination, kDestinationSize);
  destination->manager.next_output_byte = destination->buffer.get();
  destination->manager.free_in_buffer = kDestinationSize;
  return TRUE;
}

// Called by jpeg_finish_compress: only the used part goes out, e.g. 1000 bytes still free gives
// 64536 written.
void TermDestination(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
  WriteOut(*destination, kDestinationSize - destination->manager.free_in_buffer);
}

// An out-of-range code throws here, before any byte is written.
J_COLOR_SPACE OutputColorSpace(uint8_t code) {
  switch (code) {
    case 0:
      return JCS_RGB;
    case 1:
      return JCS_GRAYSCALE;
    case 2:
      return JCS_YCbCr;
    case 3:
      return JCS_CMYK;
    case 4:
      return JCS_YCCK;
    default:
      throw std::logic_error("JpegColorSpace must be 0 to 4");
  }
}

// Pixels per inch for the JFIF header: 0 or negative gives 300, and values beyond the 16-bit field
// are clamped, e.g. 100000 gives 65535.
UINT16 Density(int dpi) {
  if (dpi <= 0) return 300;
  return static_cast<UINT16>(std::min(dpi, 65535));
}

// Compress never copies these caller markers, leaving any Adobe marker to libjpeg, which writes
// its own for the colour spaces that need one.
bool IsAdobeMarker(const ImageParams::Marker& marker) {
  static const uint8_t kAdobe[] = {'A', 'd', 'o', 'b', 'e'};
  return marker.code == JPEG_APP0 + 14 && marker.data.size() >= sizeof(kAdobe) &&
         std::equal(std::begin(kAdobe), std::end(kAdobe), marker.data.begin());
}

// The ICC profile in APP2 pieces: "ICC_PROFILE", 0, piece number, count.
std::vector<std::vector<JOCTET>> IccPieces(const std::vector<uint8_t>& profile) {
  std::vector<std::vector<JOCTET>> pieces;
  // Rounded up: a 70000-byte profile gives 3 pieces of 32000, 32000 and 6000 bytes, each behind a
  // 14-byte header.
  const size_t count = (profile.size() + kIccPieceSize - 1) / kIccPieceSize;
  // An empty profile gives no pieces, and one needing over 255 pieces is left out entirely rather
  // than cut.
  if (count == 0 || count > 255) return pieces;  // the count must fit a byte
  static const char kTag[] = "ICC_PROFILE";      // with its terminating zero
  for (size_t i = 0; i < count; ++i) {
    const size_t begin = i * kIccPieceSize;
    const size_t end = std::min(profile.size(), begin + kIccPieceSize);
    std::vector<JOCTET> piece(kTag, kTag + sizeof(kTag));
    // Piece numbers count from 1.
    piece.push_back(static_cast<JOCTET>(i + 1));
    piece.push_back(static_cast<JOCTET>(count));
    piece.insert(piece.end(), profile.begin() + begin, profile.begin() + end);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Blue, green, red to inverted (Adobe style) C, M, Y, K, as Adobe's CMYK
// JPEGs store them.
void BgrToCmyk(const uint8_t* bgr, int width, JSAMPLE* cmyk) {
  // The largest channel sets K and each ink is how far its channel falls short of it: B 50, G 100,
  // R 200 gives K 200 and stored C 255, M 155, Y 105.
  for (int x = 0; x < width; ++x, bgr += 3, cmyk += 4) {
    const uint8_t b = bgr[0], g = bgr[1], r = bgr[2];
    const uint8_t k = std::max({r, g, b});  // 255 - black ink
    cmyk[0] = static_cast<JSAMPLE>(255 - (k - r));
    cmyk[1] = static_cast<JSAMPLE>(255 - (k - g));
    cmyk[2] = static_cast<JSAMPLE>(255 - (k - b));
    cmyk[3] = static_cast<JSAMPLE>(k);
  }
}

// JCS_RGB input wants red first, while bitmap rows are stored blue first.
void SwapRedBlue(const uint8_t* bgr, int width, JSAMPLE* rgb) {
  for (int x = 0; x < width; ++x, bgr += 3, rgb += 3) {
    rgb[0] = bgr[2];
    rgb[1] = bgr[1];
    rgb[2] = bgr[0];
  }
}

void Configure(jpeg_compress_struct& cinfo, const Bitmap& source, const ImageParams& params,
               J_COLOR_SPACE outputSpace) {
  cinfo.image_width = static_cast<JDIMENSION>(source.Width());
  cinfo.image_height = static_cast<JDIMENSION>(source.Height());
  // The input colour space and component count must be set before jpeg_set_defaults, which reads
  // them.
  switch (outputSpace) {
    case JCS_RGB:  // rows are reordered into a buffer
      cinfo.in_color_space = JCS_RGB;
      cinfo.input_components = 3;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.in_color_space = JCS_CMYK;
      cinfo.input_components = 4;
      break;
    default:  // the bitmap's blue, green, red rows go in as they are
      cinfo.in_color_space = JCS_EXT_BGR;
      cinfo.input_components = 3;
      break;
  }
  // jpeg_set_defaults resets every parameter, so all settings follow it; jpeg_set_colorspace
  // rebuilds the component table that the sampling factors then change.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, outputSpace);
  // Unit 1 makes the densities dots per inch.
  cinfo.density_unit = 1;
  cinfo.X_density = Density(params.DpiX);
  cinfo.Y_density = Density(params.DpiY);
  cinfo.dct_method = JpegDctMethodFor(params.JpegDctMethod);
  cinfo.optimize_coding = params.JpegOptimize ? TRUE : FALSE;
  cinfo.smoothing_factor = std::clamp(params.JpegSmoothing, 0, 100);
  // TRUE keeps the quantisation tables in baseline range.
  jpeg_set_quality(&cinfo, params.JpegQuality, TRUE);
  if (outputSpace == JCS_YCbCr) {
    static const int kSampling[3][2] = {{2, 1}, {2, 2}, {1, 1}};
    // JpegSampling 0 gives 2x1 luma sampling, 1 gives 2x2, 2 gives 1x1, and 3 and above fall back
    // to 2x2; both chroma components stay 1x1.
    const int* factors = kSampling[params.JpegSampling < 3 ? params.JpegSampling : 1];
    cinfo.comp_info[0].h_samp_factor = factors[0];
    cinfo.comp_info[0].v_samp_factor = factors[1];
    for (int c = 1; c < 3; ++c)
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  } else if (outputSpace == JCS_CMYK) {
    // jpeg_set_colorspace turns the JFIF header off for CMYK; turning it back on keeps the density
    // in the file.
    cinfo.write_JFIF_header = TRUE;
  }
  // Must follow the colour-space setting, since the progressive script is built from the component
  // count it leaves.
  if (params.JpegProgressive) jpeg_simple_progression(&cinfo);
}

// Everything the compression needs, kept outside the frame that calls
// setjmp so that nothing of it can be clobbered by the jump back.
struct CompressJob {
  jpeg_compress_struct cinfo{};
  JpegErrorJump error{};
  Destination destination{};
  const Bitmap* source = nullptr;
  const ImageParams* params = nullptr;
  ProgressRecord* progress = nullptr;
  J_COLOR_SPACE outputSpace = JCS_YCbCr;
  // Holds one converted row for RGB, CMYK and YCCK output; stays empty otherwise, when bitmap rows
  // go to libjpeg directly.
  std::vector<JSAMPLE> rowBuffer;
  std::vector<std::vector<JOCTET>> iccPieces;
};

void Compress(CompressJob& job) {
  jpeg_compress_struct& cinfo = job.cinfo;
  // Must be set before jpeg_start_compress, which calls InitDestination through it.
  cinfo.dest = &job.destination.manager;
  Configure(cinfo, *job.source, *job.params, job.outputSpace);
  jpeg_start_compress(&cinfo, TRUE);

  // Markers are only accepted between jpeg_start_compress and the first scanline; ICC pieces go
  // first, in order.
  for (const auto& piece : job.iccPieces)
    jpeg_write_marker(&cinfo, JPEG_APP0 + 2, piece.data(), static_cast<unsigned>(piece.size()));
  for (const ImageParams::Marker& marker : job.params->JpegMarkers) {
    if (IsAdobeMarker(marker)) continue;
    jpeg_write_marker(&cinfo, marker.code, marker.data.data(),
                      static_cast<unsigned>(marker.data.size()));
  }

  const int width = job.source->Width();
  // ShouldStop turns true after a short write or a cancel; no more rows are then fed.
  while (cinfo.next_scanline < cinfo.image_height && !job.progress->ShouldStop()) {
    const uint8_t* row = job.source->Row(static_cast<int>(cinfo.next_scanline));
    JSAMPROW sampleRow;
    if (job.outputSpace == JCS_RGB) {
      SwapRedBlue(row, width, job.rowBuffer.data());
      sampleRow = job.rowBuffer.data();
    } else if (job.outputSpace == JCS_CMYK || job.outputSpace == JCS_YCCK) {
      BgrToCmyk(row, width, job.rowBuffer.data());
      sampleRow = job.rowBuffer.data();
    } else {
      // jpeg_write_scanlines takes a non-const row; here the bitmap row goes in as JCS_EXT_BGR.
      sampleRow = const_cast<JSAMPROW>(row);
    }
    jpeg_write_scanlines(&cinfo, &sampleRow, 1);
  }
  // An aborted stream is not finished, so it gets no end marker; jpeg_destroy_compress still
  // releases it.
  if (!job.progress->Abort) jpeg_finish_compress(&cinfo);
}

// The one place where libjpeg's errors end up: they jump back here, the
// compressor is released and the message thrown.
void RunCompression(CompressJob& jobRef) {
  // volatile keeps the pointer's value usable after longjmp returns to the setjmp in this frame.
  CompressJob* volatile job = &jobRef;
  // err must be in place before jpeg_create_compress so that failures there also jump back.
  job->cinfo.err = UseJpegErrorJump(job->error, false);
  // Nonzero only when JpegJumpBack arrives here with the message filled in.
  if (setjmp(job->error.jump)) {
    jpeg_destroy_compress(&job->cinfo);
    job->progress->Abort = true;
    throw Error(job->error.message);
  }
  jpeg_create_compress(&job->cinfo);
  Compress(*job);
  jpeg_destroy_compress(&job->cinfo);
}

}  // namespace

void WriteJpegStream(ByteSink& out, Bitmap& bitmap, const ImageParams& params,
                     ProgressRecord& progress) {
  // Only Abort tells the caller that nothing was written.
  if (bitmap.IsEmpty()) {
    progress.Abort = true;
    return;
  }
  auto job = std::make_unique<CompressJob>();
  job->outputSpace = OutputColorSpace(params.JpegColorSpace);
  job->params = &params;
  job->progress = &progress;

  // Flattening and conversion work on a copy so that the caller's bitmap,
  // alpha channel included, stays exactly as it was.
  Bitmap copy;
  job->source = &bitmap;
  if (bitmap.HasAlpha() || bitmap.GetPixelFormat() != PixelFormat::pf24RGB) {
    copy.Assign(bitmap);
    copy.FlattenAlpha(true, kWhite);
    copy.RemoveAlphaChannel();
    // A failed conversion sets Abort before throwing, as a library error does.
    if (copy.IsEmpty() || !copy.SetPixelFormat(PixelFormat::pf24RGB)) {
      progress.Abort = true;
      throw Error("Cannot convert the image to 24-bit colour for JPEG");
    }
    job->source = &copy;
  }

  // The row buffer takes 3 bytes a pixel for RGB and 4 for CMYK or YCCK, matching the converters.
  const size_t width = static_cast<size_t>(job->source->Width());
  if (job->outputSpace == JCS_RGB) job->rowBuffer.resize(width * 3);
  if (job->outputSpace == JCS_CMYK || job->outputSpace == JCS_YCCK)
    job->rowBuffer.resize(width * 4);
  job->iccPieces = IccPieces(params.IccProfile);

  Destination& destination = job->destination;
  destination.manager.init_destination = InitDestination;
  destination.manager.empty_output_buffer = EmptyOutputBuffer;
  destination.manager.term_destination = TermDestination;
  destination.sink = &out;
  destination.abort = &progress.Abort;
  // Allocated before any libjpeg call, so InitDestination always finds a buffer.
  destination.buffer.reset(new JOCTET[kDestinationSize]);

  RunCompression(*job);
}

}  // namespace pictavo

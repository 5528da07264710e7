// JPEG 2000 code streams held inside other files (DICOM fragments), decoded
// through OpenJPEG from memory.

#include "imaging/readers/j2k_samples.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/readers/format_reader.h"
#include "imaging/readers/openjpeg_decoder.h"

namespace pictavo {

// Checks the header's geometry against maxPixels before opj_decode allocates any sample memory. It
// then decodes fully and copies every component into one interleaved vector.
std::optional<J2kSamples> DecodeJ2kCodeStream(ByteView codeStream, uint64_t maxPixels) {
  OpenJpegDecoder decoder;
  if (!codeStream.data || !PlausibleJ2kLayout(codeStream) ||
      !decoder.Open(codeStream, OPJ_CODEC_J2K))
    return std::nullopt;
  opj_image_t* image = decoder.image.get();
  if (image->numcomps == 0 || image->numcomps > 4 || image->x1 <= image->x0 ||
      image->y1 <= image->y0)
    return std::nullopt;
  // The coordinates are widened to 64 bits before subtracting. The check above guarantees both
  // spans are positive.
  const int64_t width = int64_t{image->x1} - image->x0, height = int64_t{image->y1} - image->y0;
  if (!FrameFits(width, height, maxPixels)) return std::nullopt;
  if (!opj_decode(decoder.codec.get(), decoder.stream.get(), image) ||
      !opj_end_decompress(decoder.codec.get(), decoder.stream.get()))
    return std::nullopt;

  J2kSamples out;
  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.Components = static_cast<int>(image->numcomps);
  // Precision and signedness are taken from component 0 only; the other components are not
  // compared with it.
  out.Precision = static_cast<int>(image->comps[0].prec);
  out.Signed = image->comps[0].sgnd != 0;
  for (int c = 0; c < out.Components; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    // Every component must carry data at the full image size. A subsampled component, such as
    // chroma at half width, rejects the whole stream instead of being resampled.
    if (!comp.data || comp.w != static_cast<OPJ_UINT32>(width) ||
        comp.h != static_cast<OPJ_UINT32>(height))
      return std::nullopt;
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  out.Samples.resize(pixels * out.Components);
  for (int c = 0; c < out.Components; ++c) {
    const OPJ_INT32* data = image->comps[c].data;
    // Sample i of component c is stored at i * Components + c. With 3 components, pixel 2's second
    // component lands at index 7.
    for (size_t i = 0; i < pixels; ++i) out.Samples[i * out.Components + c] = data[i];
  }
  return out;
}

}  // namespace pictavo

// JPEG 2000 code streams held inside other files (DICOM fragments), decoded
// through OpenJPEG from memory.

#include "imaging/readers/j2k_samples.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/readers/format_reader.h"
#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

struct Memory {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (m->pos >= m->size) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n = std::min<size_t>(count, m->size - m->pos);
  std::memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  return n;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (count < 0 || static_cast<uint64_t>(count) > m->size - m->pos) return -1;
  m->pos += static_cast<size_t>(count);
  return count;
}

OPJ_BOOL SeekTo(OPJ_OFF_T pos, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (pos < 0 || static_cast<uint64_t>(pos) > m->size) return OPJ_FALSE;
  m->pos = static_cast<size_t>(pos);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// OpenJPEG sets up a record per tile and component while reading the
// header; layouts of many tiny tiles would cost gigabytes before any data.
bool PlausibleLayout(ByteView codeStream) {
  formats::ByteReader r(codeStream);
  uint16_t soc = 0, siz = 0, length = 0, capabilities = 0, components = 0;
  uint32_t v[8];
  if (!r.U16BE(soc) || !r.U16BE(siz) || soc != 0xFF4F || siz != 0xFF51 || !r.U16BE(length) ||
      !r.U16BE(capabilities))
    return false;
  for (uint32_t& x : v)
    if (!r.U32BE(x)) return false;
  if (!r.U16BE(components)) return false;
  const uint32_t width = v[0], height = v[1], x0 = v[2], y0 = v[3], tileWidth = v[4],
                 tileHeight = v[5], tileX0 = v[6], tileY0 = v[7];
  if (width <= x0 || height <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 ||
      tileY0 > y0 || components == 0)
    return false;
  const uint64_t across = (uint64_t{width} - tileX0 + tileWidth - 1) / tileWidth;
  const uint64_t down = (uint64_t{height} - tileY0 + tileHeight - 1) / tileHeight;
  const uint64_t pixels = uint64_t{width - x0} * (height - y0);
  return across * down * components <= std::max<uint64_t>(4096, pixels / 1024);
}

struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

}  // namespace

std::optional<J2kSamples> DecodeJ2kCodeStream(ByteView codeStream, uint64_t maxPixels) {
  if (!codeStream.data || !PlausibleLayout(codeStream)) return std::nullopt;
  Memory memory{codeStream.data, codeStream.size, 0};
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(
      opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) return std::nullopt;
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  opj_stream_set_user_data_length(stream.get(), codeStream.size);
  opj_stream_set_read_function(stream.get(), ReadBytes);
  opj_stream_set_skip_function(stream.get(), SkipBytes);
  opj_stream_set_seek_function(stream.get(), SeekTo);
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(OPJ_CODEC_J2K));
  if (!codec) return std::nullopt;
  opj_set_error_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return std::nullopt;
  opj_image_t* rawImage = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &rawImage)) {
    if (rawImage) opj_image_destroy(rawImage);
    return std::nullopt;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(rawImage);
  if (image->numcomps == 0 || image->numcomps > 4 || image->x1 <= image->x0 ||
      image->y1 <= image->y0)
    return std::nullopt;
  const int64_t width = int64_t{image->x1} - image->x0, height = int64_t{image->y1} - image->y0;
  if (!FrameFits(width, height, maxPixels)) return std::nullopt;
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get()))
    return std::nullopt;

  J2kSamples out;
  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.Components = static_cast<int>(image->numcomps);
  out.Precision = static_cast<int>(image->comps[0].prec);
  out.Signed = image->comps[0].sgnd != 0;
  for (int c = 0; c < out.Components; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    if (!comp.data || comp.w != static_cast<OPJ_UINT32>(width) ||
        comp.h != static_cast<OPJ_UINT32>(height))
      return std::nullopt;
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  out.Samples.resize(pixels * out.Components);
  for (int c = 0; c < out.Components; ++c) {
    const OPJ_INT32* data = image->comps[c].data;
    for (size_t i = 0; i < pixels; ++i) out.Samples[i * out.Components + c] = data[i];
  }
  return out;
}

}  // namespace pictavo

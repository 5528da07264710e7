/*
 * Adapts a byte range in memory to OpenJPEG's stream callbacks and opens a codec up to the image
 * header. It also provides a header pre-check that limits how many tile and component records
 * OpenJPEG would create. Open resets Memory, connects ReadBytes, SkipBytes and SeekTo to it,
 * silences all messages, and reads the header into image. Callers then run opj_decode on the same
 * stream and codec. The three callbacks share only the Memory cursor, and they keep pos within
 * 0..size.
 */
#include "imaging/readers/openjpeg_decoder.h"

#include <algorithm>
#include <cstring>

#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

using Memory = OpenJpegDecoder::Memory;

// At the end of the data, -1 cast to OPJ_SIZE_T tells OpenJPEG the stream is exhausted. Otherwise
// a short read returns whatever bytes remain.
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
  // A backward skip that would pass the start fails with -1 and leaves pos unchanged.
  if (count < 0) {
    if (static_cast<uint64_t>(-count) > m->pos) return -1;
    m->pos -= static_cast<size_t>(-count);
    return count;
  }
  // A forward skip stops at the end and returns the bytes actually skipped, which can be fewer
  // than asked.
  const size_t n = std::min<uint64_t>(static_cast<uint64_t>(count), m->size - m->pos);
  m->pos += n;
  return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekTo(OPJ_OFF_T pos, void* user) {
  auto* m = static_cast<Memory*>(user);
  // Seeking to exactly size is allowed; the next read then reports the end.
  if (pos < 0 || static_cast<uint64_t>(pos) > m->size) return OPJ_FALSE;
  m->pos = static_cast<size_t>(pos);
  return OPJ_TRUE;
}

// OpenJPEG reports through message callbacks and false returns; messages
// are dropped here, failures are the returns.
void Quiet(const char*, void*) {}

}  // namespace

// A 136-byte stream of 58,000 tiny tiles took OpenJPEG a gigabyte. Layouts
// needing more than one record per 1024 pixels (and more than 4096 in all)
// are refused.
bool PlausibleJ2kLayout(ByteView codeStream) {
  formats::ByteReader r(codeStream);
  uint16_t soc = 0, siz = 0, length = 0, capabilities = 0, components = 0;
  uint32_t v[8];
  // The SIZ fields follow the SOC and SIZ markers in this order: length, capabilities, eight
  // 32-bit geometry values, then the component count.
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
  // Tile counts run from the tile origin and round up: width 1000, tileX0 0 and tile width 256
  // give 4 tiles across.
  const uint64_t across = (uint64_t{width} - tileX0 + tileWidth - 1) / tileWidth;
  const uint64_t down = (uint64_t{height} - tileY0 + tileHeight - 1) / tileHeight;
  const uint64_t pixels = uint64_t{width - x0} * (height - y0);
  // A 4096x4096 image (16,777,216 pixels) allows 16,384 tile-component records. Any image under
  // 4,194,304 pixels still gets the floor of 4096.
  return across * down * components <= std::max<uint64_t>(4096, pixels / 1024);
}

bool OpenJpegDecoder::Open(ByteView bytes, OPJ_CODEC_FORMAT format) {
  memory = Memory{bytes.data, bytes.size, 0};
  stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) return false;
  // The user data points at the member memory, so every callback works on this decoder's cursor.
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  opj_stream_set_user_data_length(stream.get(), bytes.size);
  opj_stream_set_read_function(stream.get(), ReadBytes);
  opj_stream_set_skip_function(stream.get(), SkipBytes);
  opj_stream_set_seek_function(stream.get(), SeekTo);
  codec.reset(opj_create_decompress(format));
  if (!codec) return false;
  opj_set_error_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return false;
  opj_image_t* header = nullptr;
  // On failure, any partial header image is freed here, because image has not taken ownership of
  // it yet.
  if (!opj_read_header(stream.get(), codec.get(), &header)) {
    if (header) opj_image_destroy(header);
    return false;
  }
  image.reset(header);
  // Success needs both a true return from opj_read_header and a non-null header image.
  return header != nullptr;
}

}  // namespace pictavo

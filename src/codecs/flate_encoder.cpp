/*
 * Compresses image data with zlib deflate after PNG-style row prediction. FilterPngRow writes one
 * row as a predictor byte followed by residuals, and ChoosePngPredictor chooses between Up and
 * Paeth by summing residuals over sampled rows. FlateEncoder streams rows: it filters each row
 * against the previous unfiltered row, deflates it and sends every filled output chunk to the
 * sink, and Finish ends the stream. FlateCompress compresses one buffer in a single call.
 */
#include "codecs/flate_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/error.h"

namespace pictavo {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// Caps the sampling work: 1000 rows give step 20, so rows 1, 21, ... 981 are scored, 50 pairs in
// all.
constexpr int kSampleRows = 48;

// Picks whichever of left, up and up-left is closest to left + up - upLeft, with ties going to
// left, then up. For a=10, b=20, c=15, p is 15, so c is returned.
inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

uint64_t ResidualSum(PngPredictor predictor, const uint8_t* row, const uint8_t* previous,
                     size_t rowBytes, int bytesPerPixel, std::vector<uint8_t>& scratch) {
  scratch.resize(rowBytes + 1);
  FilterPngRow(predictor, row, previous, rowBytes, bytesPerPixel, scratch.data());
  uint64_t sum = 0;
  // Each residual is read as signed, so 255 counts as 1: small errors in either direction score
  // low.
  for (size_t i = 1; i <= rowBytes; ++i) sum += static_cast<uint64_t>(std::abs(int8_t(scratch[i])));
  return sum;
}

}  // namespace

void FilterPngRow(PngPredictor predictor, const uint8_t* row, const uint8_t* previous,
                  size_t rowBytes, int bytesPerPixel, uint8_t* out) {
  // out needs rowBytes + 1 bytes, with the predictor number in the first, as in a PNG row.
  out[0] = static_cast<uint8_t>(predictor);
  uint8_t* target = out + 1;
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  switch (predictor) {
    case PngPredictor::None:
      std::memcpy(target, row, rowBytes);
      break;
    case PngPredictor::Sub:
      for (size_t i = 0; i < rowBytes; ++i)
        target[i] = static_cast<uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
      break;
    case PngPredictor::Up:
      for (size_t i = 0; i < rowBytes; ++i)
        target[i] = static_cast<uint8_t>(row[i] - (previous ? previous[i] : 0));
      break;
    case PngPredictor::Average:
      for (size_t i = 0; i < rowBytes; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = previous ? previous[i] : 0;
        target[i] = static_cast<uint8_t>(row[i] - (left + up) / 2);
      }
      break;
    case PngPredictor::Paeth:
      for (size_t i = 0; i < rowBytes; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = previous ? previous[i] : 0;
        const int upLeft = previous && i >= bpp ? previous[i - bpp] : 0;
        target[i] = static_cast<uint8_t>(row[i] - Paeth(left, up, upLeft));
      }
      break;
  }
}

PngPredictor ChoosePngPredictor(const std::function<const uint8_t*(int)>& row, int rows,
                                size_t rowBytes, int bytesPerPixel) {
  // With one row there is no pair to compare, so Up is returned without sampling.
  if (rows <= 1 || rowBytes == 0) return PngPredictor::Up;
  uint64_t up = 0;
  uint64_t paeth = 0;
  std::vector<uint8_t> scratch;
  // The first row has nothing above it and says little about the rest.
  const int step = std::max(1, (rows - 1) / kSampleRows);
  for (int r = 1; r < rows; r += step) {
    const uint8_t* previous = row(r - 1);
    const uint8_t* current = row(r);
    up += ResidualSum(PngPredictor::Up, current, previous, rowBytes, bytesPerPixel, scratch);
    paeth += ResidualSum(PngPredictor::Paeth, current, previous, rowBytes, bytesPerPixel, scratch);
  }
  // Up is cheaper to undo; Paeth has to earn its place.
  return paeth < up ? PngPredictor::Paeth : PngPredictor::Up;
}

struct FlateEncoder::Stream {
  z_stream z{};
};

FlateEncoder::FlateEncoder(ByteSink& out, size_t rowBytes, int bytesPerPixel,
                           PngPredictor predictor, int level)
    : m_out(out),
      m_rowBytes(rowBytes),
      m_bytesPerPixel(bytesPerPixel),
      m_predictor(predictor),
      m_stream(std::make_unique<Stream>()),
      m_previous(rowBytes),
      m_filtered(rowBytes + 1),
      m_buffer(kBufferSize) {
  // level goes to zlib unchanged; deflateInit writes zlib's header and checksum around the raw
  // deflate data.
  if (deflateInit(&m_stream->z, level) != Z_OK) throw Error("The image could not be compressed.");
}

FlateEncoder::~FlateEncoder() { deflateEnd(&m_stream->z); }

void FlateEncoder::Deflate(const uint8_t* data, size_t count, bool finish) {
  z_stream& z = m_stream->z;
  // zlib's next_in is not const, but deflate only reads the input.
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(count);
  for (;;) {
    z.next_out = m_buffer.data();
    z.avail_out = static_cast<uInt>(m_buffer.size());
    const int status = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) throw Error("The image could not be compressed.");
    const size_t produced = m_buffer.size() - z.avail_out;
    if (produced > 0 && m_out.Write(m_buffer.data(), produced) != produced)
      throw Error("The compressed image could not be stored.");
    // Without finishing, a partly filled output buffer means all input was taken; when finishing,
    // the loop keeps draining until zlib reports the stream's end.
    if (finish ? status == Z_STREAM_END : z.avail_out != 0) break;
  }
}

void FlateEncoder::WriteRow(const uint8_t* row) {
  if (m_finished) throw std::logic_error("FlateEncoder::WriteRow after Finish");
  FilterPngRow(m_predictor, row, m_hasPrevious ? m_previous.data() : nullptr, m_rowBytes,
               m_bytesPerPixel, m_filtered.data());
  Deflate(m_filtered.data(), m_filtered.size(), false);
  // The unfiltered row is kept, since the next row is predicted from original bytes and not from
  // residuals.
  std::memcpy(m_previous.data(), row, m_rowBytes);
  m_hasPrevious = true;
}

void FlateEncoder::Finish() {
  // A second Finish does nothing, so it is also safe to call after the caller has already finished
  // the stream.
  if (m_finished) return;
  Deflate(nullptr, 0, true);
  m_finished = true;
}

std::vector<uint8_t> FlateCompress(const uint8_t* data, size_t count, int level) {
  // compressBound is the worst-case size, so compress2 fits in one call; the vector is then cut
  // down to the real size.
  uLongf size = compressBound(static_cast<uLong>(count));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, data, static_cast<uLong>(count), level) != Z_OK)
    throw Error("The image could not be compressed.");
  out.resize(size);
  return out;
}

}  // namespace pictavo

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "codecs/byte_sink.h"

namespace pictavo {

// PNG row filters as FlateDecode with /Predictor 10 and above undoes them:
// every row starts with its filter-type byte.
enum class PngPredictor : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// The /Predictor value that announces rows filtered with predictor.
inline int PdfPredictorValue(PngPredictor predictor) { return 10 + static_cast<int>(predictor); }

// Picks Up or Paeth for a whole image from a sample of its rows: the one
// whose residuals, read as signed bytes, sum to less. row(i) returns row i
// of rows, each rowBytes long.
PngPredictor ChoosePngPredictor(const std::function<const uint8_t*(int)>& row, int rows,
                                size_t rowBytes, int bytesPerPixel);

// Filters row with predictor against previous (null for the first row) into
// out, which takes 1 + rowBytes bytes.
void FilterPngRow(PngPredictor predictor, const uint8_t* row, const uint8_t* previous,
                  size_t rowBytes, int bytesPerPixel, uint8_t* out);

// A zlib stream of PNG-filtered rows. Write every row, then Finish once;
// a zlib failure or a sink that takes fewer bytes than offered throws Error.
class FlateEncoder {
 public:
  FlateEncoder(ByteSink& out, size_t rowBytes, int bytesPerPixel, PngPredictor predictor,
               int level = 6);
  ~FlateEncoder();
  FlateEncoder(const FlateEncoder&) = delete;
  FlateEncoder& operator=(const FlateEncoder&) = delete;

  void WriteRow(const uint8_t* row);
  void Finish();

 private:
  struct Stream;
  void Deflate(const uint8_t* data, size_t count, bool finish);

  ByteSink& m_out;
  size_t m_rowBytes;
  int m_bytesPerPixel;
  PngPredictor m_predictor;
  std::unique_ptr<Stream> m_stream;
  std::vector<uint8_t> m_previous;
  std::vector<uint8_t> m_filtered;
  std::vector<uint8_t> m_buffer;
  bool m_hasPrevious = false;
  bool m_finished = false;
};

// Compresses data as one zlib stream without a predictor.
std::vector<uint8_t> FlateCompress(const uint8_t* data, size_t count, int level = 6);

}  // namespace pictavo

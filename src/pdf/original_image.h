#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/byte_source.h"

namespace pictavo {

// Compressed image data that a PDF reader decodes as it stands, found in a
// file's bytes without decoding them.
struct OriginalImage {
  enum class Kind : uint8_t { Jpeg, Fax, Png };
  Kind Type = Kind::Jpeg;
  int Width = 0;
  int Height = 0;
  int Components = 1;  // 1 gray, 3 colour, 4 CMYK
  int BitsPerComponent = 8;
  bool InvertedCmyk = false;  // Adobe's CMYK JPEG stores the inks inverted
  // CCITT parameters as CCITTFaxDecode names them.
  int K = 0;
  bool EndOfLine = false;
  bool EncodedByteAlign = false;
  bool BlackIs1 = false;
  std::vector<uint8_t> Data;  // the stream's bytes
};

// Baseline or progressive 8-bit JPEG with 1, 3 or 4 components: the whole
// file. Lossless, arithmetic-coded and 12-bit files are not.
std::optional<OriginalImage> FindOriginalJpeg(const uint8_t* data, size_t size);
// Page `frame` of a TIFF when it is one strip of Group 4, or of Group 3 that
// CCITTFaxDecode reads the same (one-dimensional, or two-dimensional
// without fill bits), 1 bit a pixel in the usual bit order.
std::optional<OriginalImage> FindOriginalFax(const uint8_t* data, size_t size, int frame);
// Where the last page found in a file stands, so that the next one is
// found from there instead of from the first page.
struct OriginalFaxCursor {
  int Frame = -1;
  uint32_t Directory = 0;  // the page's directory offset
};
// The same through a source, reading only the directories on the way and
// the page's data; cursor (may be null) is used and moved on.
std::optional<OriginalImage> FindOriginalFax(ByteSource& source, int frame,
                                             OriginalFaxCursor* cursor);
// A non-interlaced 8-bit gray or RGB PNG without transparency: its IDAT
// data joined, to be read with FlateDecode and the PNG predictors.
std::optional<OriginalImage> FindOriginalPng(const uint8_t* data, size_t size);
// One of the above, chosen by the file's first bytes.
std::optional<OriginalImage> FindOriginalImage(const uint8_t* data, size_t size, int frame);

}  // namespace pictavo

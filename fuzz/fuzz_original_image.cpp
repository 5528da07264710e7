// The original-data search reads JPEG, TIFF and PNG headers of any file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf/original_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the page; the rest is the file.
  if (size < 1) return 0;
  const int frame = data[0] % 4;
  if (auto image = pictavo::FindOriginalImage(data + 1, size - 1, frame)) {
    if (image->Width <= 0 || image->Height <= 0 || image->Data.empty()) std::abort();
  }
  return 0;
}

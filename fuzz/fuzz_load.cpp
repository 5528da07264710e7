#include "fuzz_reader_common.h"
#include "imaging/format_detection.h"
#include "imaging/image_reader.h"

// Detection, frame count and both load attempts on the same bytes; the first
// byte picks the extension the data pretends to have.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {"", "jpg", "png", "tif", "gif", "bmp", "dat", "nef"};
  const std::string extension = size ? kExtensions[data[0] % 8] : "";
  const pictavo::ByteView view{data, size};
  pictavo::DetectFormatBytes(view, extension, pictavo::DetectMode::FrameCount);
  pictavo::FrameCountBytes(view, extension);
  pictavo::Bitmap bitmap;
  pictavo::ImageParams params;
  pictavo::LoaderSettings settings;
  settings.MaxPixels = pictavo::fuzz::kFuzzMaxPixels;
  pictavo::ReadImageBytes(bitmap, view, extension, params, true, settings);
  return 0;
}

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "imaging/file_format_registry.h"
#include "imaging/format_detection.h"
#include "imaging/image_reader.h"
#include "imaging/readers/isolated_run.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Inputs on which a decoding library stops the process it runs in: only a
// build that decodes them in the helper program can replay them.
bool StopsItsProcess(const std::string& fileName) {
  static const std::set<std::string> names = {
      "derived_image_without_its_item_info.heic",
      "assert_in_directory_entry.jxr",
      "aborts_decoder_second_case.jxr",
      "text_too_large_for_the_renderer.emf",
  };
  return names.count(fileName) > 0;
}

// Every input that once broke detection or a reader (tests/regress/<format>/)
// goes through detection, frame counting, every reader and the loader again.
// Passing means no crash, hang or sanitizer report; the results are free.
TEST(LoaderRegress, EveryKeptInputIsHandledPlainly) {
  namespace fs = std::filesystem;
  const fs::path root = PICTAVO_TEST_REGRESS_DIR;
  if (!fs::exists(root)) GTEST_SKIP() << "no regression inputs";
  constexpr uint64_t kMaxPixels = 1u << 24;
  int files = 0;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file() || item.path().filename().string()[0] == '.') continue;
    if (item.path().extension() == ".md") continue;
    if (!formats::DecodersRunIsolated() && StopsItsProcess(item.path().filename().string()))
      continue;
    ++files;
    SCOPED_TRACE(item.path().string());
    const std::vector<uint8_t> bytes = test::ReadFileBytes(item.path().string());
    const ByteView view{bytes.data(), bytes.size()};
    const std::string extension = FileExtension(item.path().string());
    DetectFormatBytes(view, extension, DetectMode::Content);
    FrameCountBytes(view, extension);
    for (int code = 1; code < 100; ++code) {
      const auto reader = MakeReaderFor(code);
      if (!reader) continue;
      reader->FrameCount(view);
      for (int frame = 0; frame < 2; ++frame) {
        Bitmap bitmap;
        ImageParams params;
        params.FrameIndex = frame;
        reader->Read(view, bitmap, params, kMaxPixels);
      }
    }
    Bitmap bitmap;
    ImageParams params;
    LoaderSettings settings;
    settings.MaxPixels = kMaxPixels;
    ReadImageBytes(bitmap, view, extension, params, true, settings);
  }
  RecordProperty("files", files);
}

}  // namespace
}  // namespace pictavo

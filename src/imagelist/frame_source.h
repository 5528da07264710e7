#pragma once

#include <memory>
#include <string>

namespace pictavo {

// What the image list needs of the image loader. Kept behind an interface so
// that the list can be exercised without decoding real files.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // By extension; video formats are refused.
  virtual bool IsReadableFile(const std::string& path) const = 0;
  // 0 when no format recognises the content.
  virtual int FrameCount(const std::string& path) const = 0;
  // Reads the frame to learn its pixel size; false when it cannot be read.
  virtual bool ReadFrameSize(const std::string& path, int frame, int& width, int& height) const = 0;
};

// The source backed by the image loader.
std::unique_ptr<FrameSource> MakeLoaderFrameSource();

}  // namespace pictavo

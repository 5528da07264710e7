#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace pictavo {

// What the properties dialog tells about one frame of a file.
struct FileFacts {
  bool Exists = false;
  uint64_t Size = 0;  // bytes
  std::time_t Modified = 0;
  std::string Format;  // the format's description, by extension
  int Frames = 0;      // 0 when the content is not recognised
  int FrameWidth = 0;  // 0 x 0 when the frame cannot be read
  int FrameHeight = 0;
};

// Reads the file to fill the facts: it decodes, so keep it off the GUI thread.
FileFacts GatherFileFacts(const std::string& path, int frame);

}  // namespace pictavo

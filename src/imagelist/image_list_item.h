#pragma once

#include <cstdint>
#include <string>

namespace pictavo {

// One entry of the image list: one frame of one source file.
struct ImageListItem {
  std::string SourceName;  // path + "::" + 0-based frame index
  std::string SortKey;     // file name + frame index padded to four digits
  std::string FilePath;    // the path as added, without a frame suffix
  int32_t FrameAngle = 0;  // frame number * 1000 + angle (counter-clockwise)
  int FrameWidth = 0;      // pixels; 0 until the frame has been read
  int FrameHeight = 0;
  bool Selected = false;

  int Angle() const { return FrameAngle % 1000; }
};

// The number after the first "::" of a source name; 0 when there is none or
// it is not a decimal number.
int ParseFrameIndex(const std::string& sourceName);

// "scan.tif" and 2 give "scan.tif0002".
std::string MakeSortKey(const std::string& path, int frame);

// The entry for frame `frame` of a file with `frameCount` frames.
ImageListItem MakeImageListItem(const std::string& path, int frame, int frameCount);

}  // namespace pictavo

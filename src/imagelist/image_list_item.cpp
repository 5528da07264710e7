/*
 * Builds the entry for one frame of a file and recovers the frame number from an entry's source
 * name. SourceName joins the path and the frame with "::". SortKey joins the file name with a
 * four-digit frame number. FrameAngle keeps the frame number plus one in the thousands and the
 * rotation below them.
 */
#include "imagelist/image_list_item.h"

#include <cstdio>

namespace pictavo {

int ParseFrameIndex(const std::string& sourceName) {
  const size_t at = sourceName.find("::");
  if (at == std::string::npos) return 0;
  const std::string rest = sourceName.substr(at + 2);
  if (rest.empty()) return 0;
  size_t i = (rest[0] == '-' || rest[0] == '+') ? 1 : 0;
  if (i == rest.size()) return 0;
  long long value = 0;
  for (; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return 0;
    value = value * 10 + (rest[i] - '0');
    // A value above the int range returns 0 rather than wrapping, and so does any non-digit after
    // the sign.
    if (value > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(rest[0] == '-' ? -value : value);
}

std::string MakeSortKey(const std::string& path, int frame) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char digits[16];
  // %04d pads the number, so frames up to 9999 sort in numeric order; e.g. "/p/photo.gif" frame 12
  // gives "photo.gif0012".
  std::snprintf(digits, sizeof digits, "%04d", frame);
  return name + digits;
}

ImageListItem MakeImageListItem(const std::string& path, int frame, int frameCount) {
  ImageListItem item;
  item.SortKey = MakeSortKey(path, frame);
  item.FilePath = path;
  item.SourceName = path + "::" + std::to_string(frame);
  item.FrameAngle = frameCount == 1 ? 0 : (frame + 1) * 1000;
  return item;
}

}  // namespace pictavo

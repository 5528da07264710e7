/*
 * Fills FileFacts for one frame in stages: stat gives existence, size and time, the extension
 * gives the format's description, and decoding gives the frame count and size. Each stage only
 * adds to the facts, so an exception returns what was already gathered.
 */
#include "imagelist/file_facts.h"

#include <sys/stat.h>

#include <exception>

#include "imaging/bitmap.h"
#include "imaging/file_format_registry.h"
#include "imaging/image_params.h"
#include "imaging/image_reader.h"

namespace pictavo {

FileFacts GatherFileFacts(const std::string& path, int frame) {
  FileFacts facts;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return facts;
  facts.Exists = true;
  facts.Size = static_cast<uint64_t>(status.st_size);
  facts.Modified = status.st_mtime;
  if (const FileFormatInfo* format = FormatFromExtension(FileExtension(path)))
    facts.Format = format->Description;
  try {
    facts.Frames = FrameCount(path);
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = frame;
    if (ReadImageFile(bitmap, path, params, true)) {
      // A size reported by the reader is preferred over the decoded bitmap's size.
      facts.FrameWidth = params.SourceWidth > 0 ? params.SourceWidth : bitmap.Width();
      facts.FrameHeight = params.SourceHeight > 0 ? params.SourceHeight : bitmap.Height();
    }
  } catch (const std::exception&) {
    // Vanished or unreadable since: the facts stop at what is known.
  }
  return facts;
}

}  // namespace pictavo

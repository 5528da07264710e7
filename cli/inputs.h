#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "imagelist/frame_source.h"
#include "imagelist/image_list.h"

namespace pictavo::cli {

// An input that names nothing readable.
class InputError : public Error {
 public:
  using Error::Error;
};

// A file of a folder that was left out, and why.
struct SkippedFile {
  std::string Path;
  std::string Reason;
};

// Appends the entries of each input in the order given: every frame of a
// file, the readable images of a folder in path order, or one frame of
// "FILE::N". Throws InputError for a missing or unreadable file or frame,
// UsageError for a malformed frame number. Returns the files of folders that
// have an image's name but could not be read; they are left out.
std::vector<SkippedFile> AddInputs(const std::vector<std::string>& inputs,
                                   const FrameSource& source, ImageList& list);

}  // namespace pictavo::cli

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

// Appends the entries of each input in the order given: every frame of a
// file, the readable images of a folder in path order, or one frame of
// "FILE::N". Throws InputError for a missing or unreadable file or frame,
// UsageError for a malformed frame number.
void AddInputs(const std::vector<std::string>& inputs, const FrameSource& source, ImageList& list);

}  // namespace pictavo::cli

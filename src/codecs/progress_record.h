#pragma once

#include <functional>

namespace pictavo {

// Handed through the PDF writer to the encoders: an optional progress
// callback (percent) and the abort flag an encoder sets when it must stop.
struct ProgressRecord {
  std::function<void(int percent)> OnProgress;
  bool Abort = false;
};

}  // namespace pictavo

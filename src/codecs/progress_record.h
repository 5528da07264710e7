#pragma once

#include <functional>

#include "base/cancel_token.h"

namespace pictavo {

// Handed through the PDF writer to the encoders: an optional progress
// callback (percent) and the abort flag an encoder sets when it must stop.
// The caller's cancel token sets the flag too, checked once per row.
struct ProgressRecord {
  std::function<void(int percent)> OnProgress;
  bool Abort = false;
  CancelToken Cancel;

  // Whether the encoder must stop now; a cancel raises Abort.
  bool ShouldStop() {
    if (!Abort && Cancel.IsCancelled()) Abort = true;
    return Abort;
  }
};

}  // namespace pictavo

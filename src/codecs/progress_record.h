#pragma once

#include "base/cancel_token.h"

namespace pictavo {

// Handed through the PDF writer to the encoders: the abort flag an encoder
// sets when it must stop. The caller's cancel token sets the flag too,
// checked once per row.
struct ProgressRecord {
  bool Abort = false;
  CancelToken Cancel;

  // Whether the encoder must stop now; a cancel raises Abort.
  bool ShouldStop() {
    if (!Abort && Cancel.IsCancelled()) Abort = true;
    return Abort;
  }
};

}  // namespace pictavo

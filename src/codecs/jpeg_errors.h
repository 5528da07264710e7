#pragma once

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace pictavo {

// libjpeg's one error mechanism: error_exit must not return, so it jumps
// back to the caller's setjmp on `jump` with the library's message kept.
// Used by the JPEG reader and the JPEG stream encoder alike.
struct JpegErrorJump {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool warningsFail;
};

// The error manager to put into cinfo.err. Nothing is ever printed; with
// warningsFail, warnings about damaged data jump back as errors do.
jpeg_error_mgr* UseJpegErrorJump(JpegErrorJump& errors, bool warningsFail);

// Jumps back to the caller's setjmp from libjpeg's callbacks.
[[noreturn]] void JpegJumpBack(j_common_ptr cinfo);

}  // namespace pictavo

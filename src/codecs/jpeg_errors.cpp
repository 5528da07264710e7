/*
 * Installs a libjpeg error manager that prints nothing and turns fatal errors, and optionally
 * warnings, into a longjmp to the caller's setjmp with the formatted message kept.
 */
#include "codecs/jpeg_errors.h"

namespace pictavo {
namespace {

void OnMessage(j_common_ptr cinfo, int level) {
  const auto* errors = reinterpret_cast<const JpegErrorJump*>(cinfo->err);
  // libjpeg passes level -1 for warnings; trace levels 0 and up are dropped.
  if (level < 0 && errors->warningsFail) JpegJumpBack(cinfo);
}

void Silent(j_common_ptr) {}

}  // namespace

void JpegJumpBack(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

jpeg_error_mgr* UseJpegErrorJump(JpegErrorJump& errors, bool warningsFail) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegJumpBack;
  errors.manager.emit_message = OnMessage;
  errors.manager.output_message = Silent;
  errors.message[0] = 0;
  errors.warningsFail = warningsFail;
  return &errors.manager;
}

}  // namespace pictavo

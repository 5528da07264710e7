// The core's factories of the module's formats: each opens the module on
// first use. The module itself and the programs that link the readers in
// define the real ones.
#include "imaging/format_module.h"

namespace pictavo {

std::unique_ptr<FormatReader> MakeDicomReader() { return MakeModuleReader(FormatId::Dicom); }
std::unique_ptr<FormatReader> MakeWmfReader() { return MakeModuleReader(FormatId::Wmf); }
std::unique_ptr<FormatReader> MakeEmfReader() { return MakeModuleReader(FormatId::Emf); }
std::unique_ptr<FormatReader> MakeCameraRawReader() {
  return MakeModuleReader(FormatId::CameraRaw);
}
std::unique_ptr<FormatReader> MakeJpegXrReader() { return MakeModuleReader(FormatId::JpegXr); }
std::unique_ptr<FormatReader> MakeHeifReader() { return MakeModuleReader(FormatId::Heif); }

}  // namespace pictavo

// The module's two entry points, found by name by the core's loader.
#include "imaging/format_table.h"

using pictavo::FormatId;
using pictavo::FormatReader;

extern "C" {

__attribute__((visibility("default"))) const char* pictavo_formats_version() {
  return PICTAVO_VERSION;
}

// A new reader that the caller owns, or null for a format not read here.
__attribute__((visibility("default"))) FormatReader* pictavo_formats_reader(int formatId) {
  switch (static_cast<FormatId>(formatId)) {
    case FormatId::Dicom:
      return pictavo::MakeDicomReader().release();
    case FormatId::Wmf:
      return pictavo::MakeWmfReader().release();
    case FormatId::Emf:
      return pictavo::MakeEmfReader().release();
    case FormatId::CameraRaw:
      return pictavo::MakeCameraRawReader().release();
    case FormatId::JpegXr:
      return pictavo::MakeJpegXrReader().release();
    case FormatId::Heif:
      return pictavo::MakeHeifReader().release();
    default:
      return nullptr;
  }
}

}  // extern "C"

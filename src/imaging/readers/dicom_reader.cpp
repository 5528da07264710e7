// DICOM Part 10 files through DCMTK: every frame; uncompressed, RLE and
// JPEG transfer syntaxes; monochrome shown through the file's first window
// or, without one, stretched over the values present.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <mutex>

#include "imaging/readers/formats_support.h"

namespace pictavo {
namespace {

// Codec registration and the logger level are process-wide in DCMTK.
void SetUpOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
  });
}

// DCMTK reports through OFCondition values and image status codes: this is
// the one place that reads a file into a dataset, or fails.
std::unique_ptr<DcmFileFormat> Parse(ByteView file) {
  if (!file.data || file.size < 132) return nullptr;
  SetUpOnce();
  DcmInputBufferStream stream;
  stream.setBuffer(file.data, static_cast<offile_off_t>(file.size));
  stream.setEos();
  auto format = std::make_unique<DcmFileFormat>();
  format->transferInit();
  const OFCondition status = format->read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
  format->transferEnd();
  if (status.bad() || !format->getDataset() || !format->getDataset()->tagExists(DCM_PixelData))
    return nullptr;
  return format;
}

int Frames(DcmDataset& dataset) {
  Sint32 frames = 1;
  if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad()) frames = 1;
  return frames > 0 ? static_cast<int>(frames) : 0;
}

class DicomReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    std::unique_ptr<DcmFileFormat> format = Parse(file);
    return format ? Frames(*format->getDataset()) : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    std::unique_ptr<DcmFileFormat> format = Parse(file);
    if (!format) return false;
    DcmDataset& dataset = *format->getDataset();
    if (params.FrameIndex < 0 || params.FrameIndex >= Frames(dataset)) return false;
    Uint16 rows = 0, columns = 0;
    if (dataset.findAndGetUint16(DCM_Rows, rows).bad() ||
        dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        !FrameFits(columns, rows, maxPixels))
      return false;

    DicomImage image(format.get(), dataset.getOriginalXfer(), CIF_UsePartialAccessToPixelData,
                     static_cast<unsigned long>(params.FrameIndex), 1);
    if (image.getStatus() != EIS_Normal || image.getFrameCount() < 1) return false;
    const unsigned long width = image.getWidth(), height = image.getHeight();
    if (!FrameFits(width, height, maxPixels)) return false;
    const bool mono = image.isMonochrome();
    if (mono) {
      if (image.getWindowCount() > 0)
        image.setWindow(0);
      else
        image.setMinMaxWindow();
    }
    const uint8_t* pixels = static_cast<const uint8_t*>(image.getOutputData(8, 0, 0));
    if (!pixels || image.getOutputDataSize(8) < width * height * (mono ? 1 : 3)) return false;

    if (!formats::AllocateFrame(bitmap, width, height, PixelFormat::pf24RGB, maxPixels))
      return false;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (mono)
          formats::PutBgr(bitmap, x, y, pixels[i], pixels[i], pixels[i]);
        else
          formats::PutBgr(bitmap, x, y, pixels[3 * i + 2], pixels[3 * i + 1], pixels[3 * i]);
      }
    }
    formats::SetSize(params, w, h);
    return true;
  }
};

}  // namespace

std::unique_ptr<FormatReader> MakeDicomReader() { return std::make_unique<DicomReader>(); }

}  // namespace pictavo

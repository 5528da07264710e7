#include "imaging/image_reader.h"

#include <algorithm>
#include <cctype>

#include "base/error.h"
#include "imaging/file_format_registry.h"
#include "imaging/format_detection.h"
#include "imaging/file_content.h"

namespace pictavo {
namespace {

using namespace format_code;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsOneOf(const std::string& value, std::initializer_list<const char*> options) {
  for (const char* option : options) {
    if (value == option) return true;
  }
  return false;
}

int CodeFromExtension(const std::string& extension) {
  const std::string lower = Lower(extension);
  if (lower == "avi") return kAvi;
  if (const FileFormatInfo* entry = FormatFromExtension(lower)) return entry->TypeCode;
  if (IsOneOf(lower, {"mpe", "mpg", "mpeg"})) return kMpeg;
  if (lower == "wmv") return kWmv;
  return kNone;
}

bool ReadWith(int typeCode, ByteView file, Bitmap& bitmap, ImageParams& params,
              uint64_t maxPixels) {
  const auto reader = MakeReaderFor(typeCode);
  if (!reader || file.size == 0) return false;
  // A reused bitmap keeps its store; an old alpha channel must not survive.
  bitmap.RemoveAlphaChannel();
  try {
    return reader->Read(file, bitmap, params, maxPixels);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

[[noreturn]] void ThrowOpenError(const std::string& fileName, const std::string& reason) {
  throw FileError("Cannot open file \"" + fileName + "\". " + reason);
}

}  // namespace

std::unique_ptr<FormatReader> MakeReaderFor(int typeCode) {
  switch (typeCode) {
    case kTiff:
      return MakeTiffReader();
    case kGif:
      return MakeGifReader();
    case kJpeg:
      return MakeJpegReader();
    case kPcx:
      return MakePcxReader();
    case kBmp:
      return MakeBmpReader();
    case kIcon:
      return MakeIconReader();
    case kCursor:
      return MakeCursorReader();
    case kPng:
      return MakePngReader();
    case kDicom:
      return MakeDicomReader();
    case kWmf:
      return MakeWmfReader();
    case kEmf:
      return MakeEmfReader();
    case kTga:
      return MakeTgaReader();
    case kPnm:
      return MakePnmReader();
    case kWbmp:
      return MakeWbmpReader();
    case kJp2:
      return MakeJp2Reader();
    case kJ2k:
      return MakeJ2kReader();
    case kDcx:
      return MakeDcxReader();
    case kCameraRaw:
      return MakeCameraRawReader();
    case kPsd:
      return MakePsdReader();
    case kJpegXr:
      return MakeJpegXrReader();
    case kDds:
      return MakeDdsReader();
    case kHeif:
      return MakeHeifReader();
    case kWebp:
      return MakeWebpReader();
    default:
      return nullptr;  // raw bitmap, video and write-only formats
  }
}

bool ReadImageBytes(Bitmap& bitmap, ByteView file, const std::string& extension,
                    ImageParams& params, bool checkUnknown, const LoaderSettings& settings) {
  const int byName = CodeFromExtension(extension);
  // Each attempt starts from the caller's parameters, so that a failed
  // first reader leaves nothing behind for the second.
  ImageParams attempt = params;
  bool ok = byName != kNone && ReadWith(byName, file, bitmap, attempt, settings.MaxPixels);
  if (!ok && checkUnknown) {
    const int byContent = DetectFormatBytes(file, extension, DetectMode::Content);
    if (byContent != kNone && byContent != byName) {
      attempt = params;
      ok = ReadWith(byContent, file, bitmap, attempt, settings.MaxPixels);
    }
  }
  if (ok) {
    attempt.SizeHintWidth = bitmap.Width();
    attempt.SizeHintHeight = bitmap.Height();
  }
  params = attempt;
  return ok;
}

bool ReadImageFile(Bitmap& bitmap, const std::string& fileName, ImageParams& params,
                   bool checkUnknown, const LoaderSettings& settings) {
  FileContent file;
  if (!file.Open(fileName)) ThrowOpenError(fileName, file.ErrorText());
  return ReadImageBytes(bitmap, file.View(), FileExtension(fileName), params, checkUnknown,
                        settings);
}

int FrameCountBytes(ByteView file, const std::string& extension) {
  const int code = DetectFormatBytes(file, extension, DetectMode::FrameCount);
  switch (code) {
    case kNone:
    case kAvi:
      return 0;  // no video decoder on this platform
    case kTiff:
    case kGif:
    case kIcon:
    case kDcx:
    case kDicom:
    case kJpegXr:
    case kDds:
    case kHeif:
    case kWebp:
    case kOtherCodec: {
      const auto reader = MakeReaderFor(code);
      if (!reader) return 1;
      try {
        return std::max(0, reader->FrameCount(file));
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
    default:
      return 1;
  }
}

int FrameCount(const std::string& fileName) {
  FileContent file;
  if (!file.Open(fileName)) ThrowOpenError(fileName, file.ErrorText());
  return FrameCountBytes(file.View(), FileExtension(fileName));
}

bool IsReadableFile(const std::string& fileName, bool acceptVideo) {
  const std::string extension = Lower(FileExtension(fileName));
  if (IsOneOf(extension, {"avi", "mpe", "mpg", "mpeg", "wmv"})) return acceptVideo;
  const FileFormatInfo* entry = FormatFromExtension(extension);
  return entry && entry->CanRead;
}

}  // namespace pictavo

#pragma once

#include <memory>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"

namespace pictavo {

// Settings of the loader itself (not of one image).
struct LoaderSettings {
  // Frames of more pixels are refused before anything large is allocated.
  uint64_t MaxPixels = kDefaultMaxPixels;
};

// Loads frame params.FrameIndex of the file: first by the reader its
// extension names, then, when that fails and checkUnknown is set, by the
// format its content shows. Returns false on unrecognised or damaged data or
// a frame index beyond the last; throws FileError "Cannot open file ..."
// when the file cannot be opened. params receives SourceWidth, SourceHeight,
// DpiX, DpiY and, on success, the delivered size in SizeHintWidth/Height.
bool ReadImageFile(Bitmap& bitmap, const std::string& fileName, ImageParams& params,
                   bool checkUnknown, const LoaderSettings& settings = {});

// The same on bytes in memory; extension (without dot) plays the file name's.
bool ReadImageBytes(Bitmap& bitmap, ByteView file, const std::string& extension,
                    ImageParams& params, bool checkUnknown, const LoaderSettings& settings = {});

// Frames in the file; 0 when its content is not recognised. Throws
// FileError when the file cannot be opened.
int FrameCount(const std::string& fileName);
int FrameCountBytes(ByteView file, const std::string& extension);

// Whether the name's extension belongs to a readable format; video
// extensions answer acceptVideo.
bool IsReadableFile(const std::string& fileName, bool acceptVideo);

// A new reader for a TypeCode; null when none is built in.
std::unique_ptr<FormatReader> MakeReaderFor(int typeCode);

}  // namespace pictavo

#pragma once

#include <string>

#include "imaging/byte_source.h"
#include "imaging/readers/format_reader.h"

namespace pictavo {

// How DetectFormat settles the content's answer with the file's extension.
enum class DetectMode : int {
  Content = 0,     // the loader's second attempt
  Reconciled = 1,  // camera-raw extensions win over codec-service answers
  FrameCount = 2,  // an unrecognised content falls back to the extension
};

// The TypeCode the file's content shows, reconciled with its extension;
// 0 when no test holds, the file is missing, a folder or unreadable.
// Reads the head of the file and the ranges its tests ask for, never the
// whole of a large file. Never throws.
int DetectFormat(const std::string& fileName, DetectMode mode);

// The same on bytes already in memory, or through a source; extension as
// FileExtension gives it.
int DetectFormatBytes(ByteView file, const std::string& extension, DetectMode mode);
int DetectFormatSource(ByteSource& source, const std::string& extension, DetectMode mode);

// The content tests alone, in their order; 0 when none holds.
int DetectContent(ByteView file);
int DetectContent(ByteSource& source);

// Camera-raw signature bytes near the start of the file.
bool HasCameraRawSignature(ByteView file);

}  // namespace pictavo

#pragma once

#include <string>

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
// Never throws.
int DetectFormat(const std::string& fileName, DetectMode mode);

// The same on bytes already in memory; extension as FileExtension gives it.
int DetectFormatBytes(ByteView file, const std::string& extension, DetectMode mode);

// The content tests alone, in their order; 0 when none holds.
int DetectContent(ByteView file);

// Camera-raw signature bytes near the start of the file.
bool HasCameraRawSignature(ByteView file);

}  // namespace pictavo

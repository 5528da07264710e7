#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/byte_source.h"
#include "imaging/file_content.h"
#include "imaging/image_params.h"
#include "imaging/readers/format_reader.h"

namespace pictavo {

// Settings of the loader itself (not of one image).
struct LoaderSettings {
  // Frames of more pixels are refused before anything large is allocated.
  uint64_t MaxPixels = kDefaultMaxPixels;
  // Set by another thread to stop a load; the load then fails as cancelled.
  const std::atomic<bool>* Cancel = nullptr;
};

// Loads frame params.FrameIndex of the file: first by the reader its
// extension names, then, when that fails and checkUnknown is set, by the
// format its content shows. Returns false on unrecognised or damaged data or
// a frame index beyond the last; throws FileError "Cannot open file ..."
// with the full file name when the file cannot be opened. params receives
// SourceWidth, SourceHeight, DpiX, DpiY and, on success, the delivered size
// in SizeHintWidth/Height.
bool ReadImageFile(Bitmap& bitmap, const std::string& fileName, ImageParams& params,
                   bool checkUnknown, const LoaderSettings& settings = {});

// The same on bytes in memory; extension (without dot) plays the file name's.
bool ReadImageBytes(Bitmap& bitmap, ByteView file, const std::string& extension,
                    ImageParams& params, bool checkUnknown, const LoaderSettings& settings = {});

// ReadImageFile with the reason of a failure instead of false or the open
// error; nothing on success. Throws only std::logic_error on a bug.
std::optional<ReadError> LoadImageFile(Bitmap& bitmap, const std::string& fileName,
                                       ImageParams& params, bool checkUnknown,
                                       const LoaderSettings& settings = {});
std::optional<ReadError> LoadImageBytes(Bitmap& bitmap, ByteView file, const std::string& extension,
                                        ImageParams& params, bool checkUnknown,
                                        const LoaderSettings& settings = {});

// Frames in the file; 0 when its content is not recognised. Reads the
// headers the count needs, not the whole file. Throws FileError when the
// file cannot be opened.
int FrameCount(const std::string& fileName);
int FrameCountBytes(ByteView file, const std::string& extension);
int FrameCountSource(ByteSource& source, const std::string& extension);

// The frame count and, where the header tells it, the size and resolution
// of one frame, read as FrameCount reads. Throws FileError when the file
// cannot be opened.
FrameProbe ProbeImageFile(const std::string& fileName, int frame);
FrameProbe ProbeImageSource(ByteSource& source, const std::string& extension, int frame);

// Whether the name's extension belongs to a readable format; video
// extensions answer acceptVideo.
bool IsReadableFile(const std::string& fileName, bool acceptVideo);

// A new reader for a TypeCode; null when none is built in.
std::unique_ptr<FormatReader> MakeReaderFor(int typeCode);

// Reads frames of files the way LoadImageFile does, keeping the decoder of
// the last file open: the frames of one file asked for in increasing order
// cost one pass through it (an animation is not composed again from its
// first frame for every frame). Another file or an earlier frame starts
// over. Not for use by two threads at once.
class FrameCursor {
 public:
  explicit FrameCursor(LoaderSettings settings = {});
  ~FrameCursor();
  FrameCursor(const FrameCursor&) = delete;
  FrameCursor& operator=(const FrameCursor&) = delete;

  std::optional<ReadError> Load(Bitmap& bitmap, const std::string& fileName, ImageParams& params);
  // Lets go of the open file.
  void Close();

 private:
  LoaderSettings m_settings;
  std::string m_fileName;
  std::unique_ptr<FileContent> m_file;
  std::unique_ptr<FormatReader> m_reader;
  std::unique_ptr<FrameSequence> m_sequence;
  int m_lastFrame = -1;
};

}  // namespace pictavo

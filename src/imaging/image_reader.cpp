/*
 * Loads image frames from files or from bytes in memory through format readers. It picks a reader
 * first by the file extension and then, when asked, by what content detection reports.
 * LoadByNameThenContent holds that two-attempt policy and takes the decode step as a callable:
 * one-shot loads decode straight into the bitmap, while FrameCursor opens a frame sequence it can
 * keep for later frames. After each load, Deliver copies the reader's facts into the caller's
 * ImageParams. The probe functions count frames and read header sizes without a full decode, and
 * IsReadableFile answers from the extension alone.
 */
#include "imaging/image_reader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <system_error>

#include "base/error.h"
#include "imaging/file_format_registry.h"
#include "imaging/format_detection.h"
#include "imaging/format_table.h"

namespace pictavo {
namespace {

// Each char goes through unsigned char because std::tolower is undefined for negative values other
// than EOF, and plain char can hold such values for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether a table row's extension list holds the lower-case extension.
bool RowHasExtension(const FormatDescriptor& row, const std::string& lower) {
  // Walks the list one ";"-separated element at a time. For "*.ABC;DEF" and "def", the first
  // element becomes "abc" and fails, then the rest "DEF" lowers to a match. Empty elements, as
  // from ";;", are skipped.
  std::string_view rest = row.Extensions;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    std::string_view element = rest.substr(0, end);
    if (element.substr(0, 2) == "*.") element.remove_prefix(2);
    if (!element.empty() && Lower(std::string(element)) == lower) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// Formats outside the registry (video) that the loader still knows by name.
const FormatDescriptor* UnregisteredFormatFromExtension(const std::string& lower) {
  // Only rows marked Never are looked at; the registry answers for every other format.
  for (const FormatDescriptor& row : FormatTable()) {
    if (row.Row == RegistryRow::Never && RowHasExtension(row, lower)) return &row;
  }
  return nullptr;
}

FormatId FormatFromName(const std::string& extension) {
  const std::string lower = Lower(extension);
  // "avi" is settled before the registry lookup, and the registry is asked before the rows that
  // never enter it, so an extension found in both answers with the registry's type code.
  if (lower == "avi") return FormatId::Avi;
  if (const FileFormatInfo* entry = FormatFromExtension(lower))
    return static_cast<FormatId>(entry->TypeCode);
  if (const FormatDescriptor* row = UnregisteredFormatFromExtension(lower)) return row->Id;
  return FormatId::None;
}

// A result with only Error set; its other fields keep DecodeResult's defaults.
DecodeResult Failure(ReadFailure reason, std::string detail = {}) {
  DecodeResult result;
  result.Error = ReadError{reason, std::move(detail)};
  return result;
}

// Dereferences Error, so it must only be called on a failed result. These three reasons come from
// the caller's limits or request rather than from the content, so they outlive a later finding
// that the content matches no format.
bool KeepsItsReason(const DecodeResult& result) {
  const ReadFailure reason = result.Error->Reason;
  return reason == ReadFailure::TooLarge || reason == ReadFailure::OutOfMemory ||
         reason == ReadFailure::Cancelled;
}

// The loader's two attempts: the reader the name gives, then the one the
// content shows. decode(reader, format) makes one attempt.
template <typename Decode>
DecodeResult LoadByNameThenContent(ByteView file, const std::string& extension, bool checkUnknown,
                                   const Decode& decode) {
  // A null or zero-length view fails as damaged before any reader or detection sees it.
  if (!file.data || file.size == 0) return Failure(ReadFailure::Damaged, "the file is empty");
  const FormatId byName = FormatFromName(extension);
  std::optional<DecodeResult> first;
  // A null reader, for None or for a format not built in, skips the first attempt and leaves first
  // empty. A success or a cancellation ends the load at once, so a cancelled load is never retried
  // with another reader.
  if (auto reader = MakeReader(byName)) {
    first = decode(std::move(reader), byName);
    if (*first || first->Error->Reason == ReadFailure::Cancelled) return *first;
  }
  // Without content checking, the name's attempt is final; when there was no such attempt, the
  // file counts as not recognised.
  if (!checkUnknown) return first ? *first : Failure(ReadFailure::NotRecognised);
  const int byContent = DetectFormatBytes(file, extension, DetectMode::Content);
  if (byContent == 0) {
    return first && KeepsItsReason(*first) ? *first : Failure(ReadFailure::NotRecognised);
  }
  // The content names the same format the name did, so the first failure is returned rather than
  // decoding again. When no first attempt was made, the code falls through and meets the same
  // missing reader below.
  if (byContent == TypeCodeOf(byName) && first) return *first;
  auto reader = MakeReader(static_cast<FormatId>(byContent));
  if (!reader) return Failure(ReadFailure::NotRecognised, "no decoder for this format here");
  // The second attempt's result is final, success or failure; the first attempt's error is
  // dropped.
  return decode(std::move(reader), static_cast<FormatId>(byContent));
}

void CopyFacts(const DecodeResult& result, ImageParams& params) {
  // The source size is taken only when both sides are positive, so a reader that never reached the
  // header leaves the caller's values alone. The resolution and EndedEarly are copied on every
  // outcome.
  if (result.SourceWidth > 0 && result.SourceHeight > 0) {
    params.SourceWidth = result.SourceWidth;
    params.SourceHeight = result.SourceHeight;
  }
  params.DpiX = result.DpiX;
  params.DpiY = result.DpiY;
  params.EndedEarly = result.EndedEarly;
}

void Deliver(const DecodeResult& result, const Bitmap& bitmap, ImageParams& params) {
  CopyFacts(result, params);
  // SizeHintWidth/Height change only on success, and then to the bitmap's size as decoded.
  if (result) {
    params.SizeHintWidth = bitmap.Width();
    params.SizeHintHeight = bitmap.Height();
  }
}

std::string FullName(const std::string& fileName) {
  // absolute() is called with an error_code so that a failure gives back the name as passed
  // instead of throwing. lexically_normal drops "." and ".." segments without touching the file
  // system.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(fileName, ec);
  return ec ? fileName : full.lexically_normal().string();
}

std::string OpenErrorText(const std::string& fileName, const std::string& reason) {
  return "Cannot open file \"" + FullName(fileName) + "\". " + reason;
}

DecodeRequest RequestFor(const ImageParams& params, const LoaderSettings& settings) {
  // One request, carrying the caller's cancel flag, serves both attempts of a load.
  DecodeRequest request = RequestFrom(params, settings.MaxPixels);
  request.Cancel = settings.Cancel;
  return request;
}

}  // namespace

std::unique_ptr<FormatReader> MakeReaderFor(int typeCode) {
  return MakeReader(static_cast<FormatId>(typeCode));
}

std::optional<ReadError> LoadImageBytes(Bitmap& bitmap, ByteView file, const std::string& extension,
                                        ImageParams& params, bool checkUnknown,
                                        const LoaderSettings& settings) {
  const DecodeRequest request = RequestFor(params, settings);
  const DecodeResult result = LoadByNameThenContent(
      file, extension, checkUnknown, [&](std::unique_ptr<FormatReader> reader, FormatId) {
        return reader->Decode(file, request, bitmap);
      });
  Deliver(result, bitmap, params);
  return result.Error;
}

std::optional<ReadError> LoadImageFile(Bitmap& bitmap, const std::string& fileName,
                                       ImageParams& params, bool checkUnknown,
                                       const LoaderSettings& settings) {
  // file stays alive until LoadImageBytes returns, because the view passed on points into its
  // bytes.
  FileContent file;
  if (!file.Open(fileName))
    return ReadError{ReadFailure::CannotOpen, OpenErrorText(fileName, file.ErrorText())};
  return LoadImageBytes(bitmap, file.View(), FileExtension(fileName), params, checkUnknown,
                        settings);
}

bool ReadImageBytes(Bitmap& bitmap, ByteView file, const std::string& extension,
                    ImageParams& params, bool checkUnknown, const LoaderSettings& settings) {
  return !LoadImageBytes(bitmap, file, extension, params, checkUnknown, settings);
}

bool ReadImageFile(Bitmap& bitmap, const std::string& fileName, ImageParams& params,
                   bool checkUnknown, const LoaderSettings& settings) {
  const std::optional<ReadError> error =
      LoadImageFile(bitmap, fileName, params, checkUnknown, settings);
  // Only an open failure becomes an exception. Every other reason becomes false, and its Detail is
  // lost.
  if (error && error->Reason == ReadFailure::CannotOpen) throw FileError(error->Detail);
  return !error;
}

FrameProbe ProbeImageSource(ByteSource& source, const std::string& extension, int frame) {
  FrameProbe probe;
  // Detection runs in FrameCount mode. A code with no table row, including 0, ends the probe with
  // a default FrameProbe.
  const int code = DetectFormatSource(source, extension, DetectMode::FrameCount);
  const FormatId id = static_cast<FormatId>(code);
  const FormatDescriptor* row = FindFormat(id);
  // No test held, or a video: there is no video decoder on this platform.
  if (!row || id == FormatId::Avi) return probe;
  const auto reader = MakeReader(id);
  // A known format without a built-in reader still counts as one frame, with no size or
  // resolution.
  if (!reader) {
    probe.FrameCount = 1;
    return probe;
  }
  try {
    // Formats with frames, and any request for a frame past the first, are answered by the
    // reader's Probe.
    if (row->HasFrames || frame > 0) {
      probe = reader->Probe(source, frame);
    } else {
      // One frame, whatever the content; its size when the header tells it.
      if (reader->ProbesHeaderOnly()) probe = reader->Probe(source, frame);
      // A probe that found no frame is reset, so no partial size survives; the count is then 1
      // either way.
      if (probe.FrameCount <= 0) probe = FrameProbe{};
      probe.FrameCount = 1;
    }
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Holds the reader's count to 0..kMaxFrames; a negative count becomes 0.
  probe.FrameCount = std::clamp(probe.FrameCount, 0, kMaxFrames);
  return probe;
}

FrameProbe ProbeImageFile(const std::string& fileName, int frame) {
  FileSource source(fileName);
  // Unlike LoadImageFile, an unopenable file throws here, with the same full-name text.
  if (!source.Valid()) throw FileError(OpenErrorText(fileName, source.ErrorText()));
  return ProbeImageSource(source, FileExtension(fileName), frame);
}

int FrameCountSource(ByteSource& source, const std::string& extension) {
  return ProbeImageSource(source, extension, 0).FrameCount;
}

int FrameCountBytes(ByteView file, const std::string& extension) {
  MemorySource source(file);
  return FrameCountSource(source, extension);
}

int FrameCount(const std::string& fileName) { return ProbeImageFile(fileName, 0).FrameCount; }

bool IsReadableFile(const std::string& fileName, bool acceptVideo) {
  // Video extensions never reach the registry lookup and answer acceptVideo. An extension the
  // registry does not know, or knows as unreadable, gives false.
  const std::string extension = Lower(FileExtension(fileName));
  if (extension == "avi" || UnregisteredFormatFromExtension(extension)) return acceptVideo;
  const FileFormatInfo* entry = FormatFromExtension(extension);
  return entry && entry->CanRead;
}

FrameCursor::FrameCursor(LoaderSettings settings) : m_settings(settings) {}
FrameCursor::~FrameCursor() = default;

void FrameCursor::Close() {
  // The sequence goes first, then the reader that opened it, then the file whose bytes both read
  // through the view. Resetting m_lastFrame to -1 keeps the next Load from continuing.
  m_sequence.reset();
  m_reader.reset();
  m_file.reset();
  m_fileName.clear();
  m_lastFrame = -1;
}

std::optional<ReadError> FrameCursor::Load(Bitmap& bitmap, const std::string& fileName,
                                           ImageParams& params) {
  const int frame = params.FrameIndex;
  // Continuing needs an open sequence, the same file name as typed and a frame strictly after the
  // last one delivered. The same frame again, an earlier one, or another file starts over from the
  // file.
  if (m_sequence && fileName == m_fileName && frame > m_lastFrame) {
    const DecodeResult result = m_sequence->Next(frame, bitmap);
    Deliver(result, bitmap, params);
    if (result) {
      m_lastFrame = frame;
      return std::nullopt;
    }
    // A later frame that fails leaves nothing open to continue from.
    Close();
    return result.Error;
  }

  // Any kept sequence is dropped before the open, even when this open then fails.
  Close();
  auto file = std::make_unique<FileContent>();
  if (!file->Open(fileName))
    return ReadError{ReadFailure::CannotOpen, OpenErrorText(fileName, file->ErrorText())};
  const ByteView view = file->View();
  const DecodeRequest request = RequestFor(params, m_settings);
  std::unique_ptr<FormatReader> keptReader;
  std::unique_ptr<FrameSequence> keptSequence;
  bool moreFrames = false;
  const DecodeResult result = LoadByNameThenContent(
      view, FileExtension(fileName), true, [&](std::unique_ptr<FormatReader> reader, FormatId id) {
        std::unique_ptr<FrameSequence> sequence = reader->OpenSequence(view, request);
        DecodeResult attempt = sequence->Next(frame, bitmap);
        if (attempt) {
          const FormatDescriptor* row = FindFormat(id);
          // Whether to keep them depends on the format's row, not on how many frames this file
          // turned out to hold.
          moreFrames = row && row->HasFrames;
          keptReader = std::move(reader);
          keptSequence = std::move(sequence);
        }
        return attempt;
      });
  Deliver(result, bitmap, params);
  if (!result) return result.Error;
  // A file of one frame has nothing to continue from: its bytes go now, not
  // when the next file is read.
  if (!moreFrames) return std::nullopt;
  // The file moves into the cursor because the kept sequence reads from its view; it is released
  // by Close or by the next restart.
  m_fileName = fileName;
  m_file = std::move(file);
  m_reader = std::move(keptReader);
  m_sequence = std::move(keptSequence);
  m_lastFrame = frame;
  return std::nullopt;
}

}  // namespace pictavo

#include "convert/conversion_job.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "base/cancel_token.h"
#include "base/error.h"
#include "base/replacing_file.h"
#include "convert/char_shift.h"
#include "convert/memory_gate.h"
#include "convert/original_finder.h"
#include "convert/page_setup.h"
#include "convert/source_date_epoch.h"
#include "convert/work_ahead.h"
#include "imaging/bitmap.h"
#include "imaging/exif_orientation.h"
#include "imaging/file_content.h"
#include "pdf/original_image.h"
#include "pdf/pdf_builder.h"
#include "pdf/pdf_output.h"
#include "pdf/temp_file.h"

namespace pictavo {

namespace {

// Built-in texts of the messages the command shows.
constexpr char kEmptyListMessage[] =
    "\xE8\xAF\xB7\xE5\x85\x88\xE9\x80\x89\xE6\x8B\xA9\xE5\x9B\xBE\xE7\x89\x87\xE6\x96\x87\xE4\xBB"
    "\xB6\xEF\xBC\x8C\xE7\x84\xB6\xE5\x90\x8E\xE8\xBF\x9B\xE8\xA1\x8C\xE8\xBD\xAC\xE6\x8D\xA2\xE3"
    "\x80\x82";  // 请先选择图片文件，然后进行转换。
constexpr char kMarginMessage[] =
    "\xE8\xBE\xB9\xE8\xB7\x9D\xE8\xBF\x87\xE5\xA4\xA7\xEF\xBC\x8C\xE8\xAF\xB7\xE4\xBF\xAE\xE6\x94"
    "\xB9\xE3\x80\x82";  // 边距过大，请修改。
constexpr char kSaveFailedMessage[] =
    "\xE4\xBF\x9D\xE5\xAD\x98\xE6\x96\x87\xE4\xBB\xB6\xE6\x97\xB6\xE5\x8F\x91\xE7\x94\x9F\xE9\x94"
    "\x99\xE8\xAF\xAF\xE3\x80\x82";  // 保存文件时发生错误。
constexpr char kOutputIsInputMessage[] = "The output file is one of the images.";
constexpr char kCancelledMessage[] = "The conversion was cancelled.";
constexpr char kNothingReadableMessage[] = "None of the images could be read.";

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kG4 = 2;
constexpr int kFlate = 6;
constexpr int kOriginalData = 7;
constexpr int kLastCompression = kOriginalData;
constexpr uint32_t kBlack = 0x000000;
constexpr int kHintDpi = 300;
constexpr int kPointsPerInch = 72;
constexpr int kMaxDrawingSide = 32767;  // the metafile renderers' own limit

// The document's bytes go to the new file; a cancel stops the save between
// two writes, each at most one copy block of image data.
class CancellableOutput final : public PdfOutput {
 public:
  CancellableOutput(ReplacingFile& file, CancelToken cancel) : m_file(file), m_cancel(cancel) {}
  void Write(const void* data, size_t count) override {
    m_cancel.ThrowIfCancelled();
    m_file.Write(data, count);
  }
  using PdfOutput::Write;
  int64_t Position() const override { return m_file.Position(); }

 private:
  ReplacingFile& m_file;
  CancelToken m_cancel;
};

// An entry of a multi-frame file carries its frame number in FrameAngle.
UnreadableEntry MakeUnreadable(int index, const ImageListItem& entry, EntryReadError error) {
  UnreadableEntry unreadable;
  unreadable.Index = index;
  unreadable.Path = entry.FilePath;
  unreadable.Frame = entry.FrameAngle / 1000 > 0 ? ParseFrameIndex(entry.SourceName) : -1;
  unreadable.Reason = error.Reason;
  unreadable.Detail = std::move(error.Detail);
  return unreadable;
}

EndedEarlyEntry MakeEndedEarly(int index, const ImageListItem& entry) {
  EndedEarlyEntry ended;
  ended.Index = index;
  ended.Path = entry.FilePath;
  ended.Frame = entry.FrameAngle / 1000 > 0 ? ParseFrameIndex(entry.SourceName) : -1;
  return ended;
}

// Every slot of a grid has the same size, known before any image is read.
// Own-size pages follow the image, so they have none: 0 x 0.
Size2 SlotSizeOf(const ConversionSettings& settings) {
  if (IsOwnSizeEntry(settings.Size)) return {};
  const GridShape shape = MergeGridOf(settings);
  const int margin = MarginPoints(settings.Margin);
  const PageGrid grid = MakePageGrid(settings.PageWidth, settings.PageHeight, margin, shape);
  const PageCell& cell = grid.front().front();
  if (cell.CellWidth <= 0 || cell.CellHeight <= 0) return {};
  return {cell.CellWidth, cell.CellHeight};
}

// A drawing without pixels of its own (a metafile) is drawn at 300 dpi of
// its slot rather than at its declared size.
EntryReadRequest ReadRequestFor(const ConversionSettings& settings, Size2 slot) {
  EntryReadRequest request;
  // Original data keep every pixel, whatever it costs.
  if (settings.JpegMemoryBudgetMiB > 0 && settings.Cop != kOriginalData)
    request.MemoryBudget = static_cast<uint64_t>(settings.JpegMemoryBudgetMiB) << 20;
  if (slot.Width <= 0 || slot.Height <= 0) return request;
  const auto pixels = [](int points) {
    const int64_t dots = (int64_t{points} * kHintDpi + kPointsPerInch - 1) / kPointsPerInch;
    return static_cast<int>(std::min<int64_t>(dots, kMaxDrawingSide));
  };
  request.SizeHintWidth = pixels(slot.Width);
  request.SizeHintHeight = pixels(slot.Height);
  return request;
}

// The box an image of width x height is drawn in (points) and the pixels
// kept of it, as it stands on the page.
struct SlotSizes {
  Size2 Drawn;
  Size2 Kept;
};
SlotSizes SizesInSlot(int cellWidth, int cellHeight, int width, int height, int quality) {
  Size2 fitted = FitSize(cellWidth, cellHeight, width, height);
  // A very thin image must not vanish into a box of no size.
  fitted.Width = std::max(fitted.Width, 1);
  fitted.Height = std::max(fitted.Height, 1);
  if (fitted.Width == width && fitted.Height == height) return {fitted, fitted};
  return {fitted, ReducedPixelSize(width, height, fitted, quality)};
}

Size2 Turned(Size2 size, bool sideways) { return sideways ? Size2{size.Height, size.Width} : size; }

void MakeSlotEmpty(PageCell& cell) {
  cell.Bitmap->Clear();
  cell.Original.reset();
  cell.DrawAngle = 0;
  cell.DrawX = cell.CellX;
  cell.DrawY = cell.CellY;
  cell.DrawWidth = cell.DrawHeight = 0;
}

// Turns, fits, reduces and flattens the loaded bitmap of a slot; a frame
// that came smaller than stored is fitted and reduced by its stored size
// (stored, before the turn). Returns what ran out of memory, or null; the
// slot is then empty. threads: at most this many resample (0: the pool's).
const char* PrepareSlot(PageCell& cell, int angle, int quality, Size2 stored, CancelToken cancel,
                        int threads) {
  Bitmap& bitmap = *cell.Bitmap;
  auto ended = [&cell](BitmapStatus status, const char* step) -> const char* {
    if (status == BitmapStatus::Cancelled) throw OperationCancelled();
    if (status == BitmapStatus::Done) return nullptr;
    MakeSlotEmpty(cell);
    return step;
  };
  if (angle != 0) {
    if (const char* failed = ended(bitmap.Rotate(angle, kWhite), "turning the image"))
      return failed;
  }
  const bool reduced = stored.Width > 0 && stored.Height > 0;
  const Size2 whole = reduced ? Turned(stored, angle == 90 || angle == 270)
                              : Size2{bitmap.Width(), bitmap.Height()};
  // A slot without room (margins of half the page or more) shows nothing.
  if (cell.CellWidth <= 0 || cell.CellHeight <= 0 || whole.Width <= 0 || whole.Height <= 0 ||
      bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    MakeSlotEmpty(cell);
    return nullptr;
  }
  const SlotSizes sizes =
      SizesInSlot(cell.CellWidth, cell.CellHeight, whole.Width, whole.Height, quality);
  cell.DrawWidth = sizes.Drawn.Width;
  cell.DrawHeight = sizes.Drawn.Height;
  if (sizes.Kept.Width != bitmap.Width() || sizes.Kept.Height != bitmap.Height()) {
    const BitmapStatus status = bitmap.Resample(sizes.Kept.Width, sizes.Kept.Height, false, false,
                                                ResampleFilter::rfLanczos3, cancel, threads);
    if (const char* failed = ended(status, "resampling the image")) return failed;
  }
  if (bitmap.HasAlpha()) bitmap.FlattenAlpha(true, kWhite);
  return nullptr;
}

// Whether PrepareSlot would leave an unturned image of this size as it is.
bool KeepsEveryPixel(const PageCell& cell, int width, int height, int quality) {
  if (cell.CellWidth <= 0 || cell.CellHeight <= 0 || width <= 0 || height <= 0) return false;
  const Size2 kept = SizesInSlot(cell.CellWidth, cell.CellHeight, width, height, quality).Kept;
  return kept.Width == width && kept.Height == height;
}

// Original-data mode: the whole image, fitted into the slot as it will look
// after its turn, which the drawing makes.
void PrepareLosslessSlot(PageCell& cell, int angle) {
  const bool sideways = angle == 90 || angle == 270;
  const int width = cell.Original ? cell.Original->Width : cell.Bitmap->Width();
  const int height = cell.Original ? cell.Original->Height : cell.Bitmap->Height();
  if (cell.CellWidth <= 0 || cell.CellHeight <= 0 || width <= 0 || height <= 0) {
    MakeSlotEmpty(cell);
    return;
  }
  Size2 fitted = FitSize(cell.CellWidth, cell.CellHeight, sideways ? height : width,
                         sideways ? width : height);
  cell.DrawWidth = std::max(fitted.Width, 1);
  cell.DrawHeight = std::max(fitted.Height, 1);
  cell.DrawAngle = angle;
}

void AddLosslessCell(PdfBuilder& builder, PageCell& cell) {
  const bool sideways = cell.DrawAngle == 90 || cell.DrawAngle == 270;
  // The unturned image's box, with the same centre as the slot's box.
  const int boxWidth = sideways ? cell.DrawHeight : cell.DrawWidth;
  const int boxHeight = sideways ? cell.DrawWidth : cell.DrawHeight;
  const double x = cell.DrawX + (cell.DrawWidth - boxWidth) / 2.0;
  const double y = cell.DrawY + (cell.DrawHeight - boxHeight) / 2.0;
  if (cell.Original) {
    builder.AddOriginalImage(boxWidth, boxHeight, x, y, std::move(*cell.Original), cell.DrawAngle,
                             1);
    cell.Original.reset();
  } else {
    builder.AddImage(boxWidth, boxHeight, x, y, *cell.Bitmap, cell.DrawAngle, 1, kFlate);
  }
}

// firstEntry is the entry in the page's first slot; report hears which
// entry is encoded.
void FinishPage(PdfBuilder& builder, PageGrid& grid, const ConversionSettings& settings, int width,
                int height, int firstEntry, const std::function<void(int)>& report) {
  PackAndAnchor(grid, settings.Pos);
  const uint8_t compression = static_cast<uint8_t>(
      settings.Cop >= 0 && settings.Cop <= kLastCompression ? settings.Cop : 0);
  int slot = 0;
  for (auto& row : grid) {
    for (auto& cell : row) {
      const int entry = firstEntry + slot++;
      if (cell.DrawWidth <= 0) continue;
      report(entry);
      if (compression == kOriginalData || cell.Original) {
        AddLosslessCell(builder, cell);
        cell.Bitmap->Clear();
        continue;
      }
      builder.AddImage(cell.DrawWidth, cell.DrawHeight, cell.DrawX, cell.DrawY, *cell.Bitmap, 0, 1,
                       compression);
      cell.Bitmap->Clear();  // encoded; its pixels are no longer needed
    }
  }
  if (settings.PageNumber) {
    const PageNumberPlacement number = PageNumberGeometry(width, height);
    builder.AddText(std::to_string(builder.PageCount()), "Times-Roman", number.X, number.Y,
                    number.FontSize, 0, kBlack, 1, kBlack, 1, 0, 1);
  }
}

// One entry's frame as read and, when its slot's size was known before the
// read, as prepared for that slot.
struct ReadEntry {
  PageCell Cell;  // the frame is its bitmap
  Size2 Stored;   // the frame's stored size when it came smaller, else 0 x 0
  std::optional<EntryReadError> Error;
  bool EndedEarly = false;
  bool Prepared = false;
  const char* PrepareFailed = nullptr;  // what ran out of memory while preparing
};

// Spares the photos of a Group 4 job a second whole read.
bool StartsLikeTiff(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char magic[4] = {};
  if (!file.read(magic, sizeof magic)) return false;
  return std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0;
}

ConversionResult Failed(ConversionFailure failure, const char* message, std::string detail = {}) {
  ConversionResult result;
  result.Failure = failure;
  result.Message = message;
  result.Detail = std::move(detail);
  return result;
}

}  // namespace

std::string CreatorText() { return UnshiftText("Qjdubwp!3/9/1/1"); }

ConversionJob::ConversionJob(std::vector<ImageListItem> entries, ConversionSettings settings,
                             std::string outputPath)
    : m_entries(std::move(entries)),
      m_settings(std::move(settings)),
      m_outputPath(std::move(outputPath)) {}

ConversionResult ConversionJob::Run() {
  if (m_entries.empty()) return Failed(ConversionFailure::EmptyList, kEmptyListMessage);
  if (!MarginCheckPasses(m_settings))
    return Failed(ConversionFailure::MarginTooLarge, kMarginMessage);
  for (const auto& entry : m_entries) {
    if (SameFile(entry.FilePath, m_outputPath))
      return Failed(ConversionFailure::OutputIsInput, kOutputIsInputMessage, m_outputPath);
  }

  // The new file and the scratch file exist before the first image is read:
  // a destination that cannot be written fails now, not after all the work.
  std::unique_ptr<ReplacingFile> file;
  try {
    file = std::make_unique<ReplacingFile>(m_outputPath);
  } catch (const FileError& error) {
    return Failed(ConversionFailure::DestinationUnusable, kSaveFailedMessage, error.what());
  }
  PdfBuilder builder;
  builder.SetCancelToken(CancelToken(m_cancel));
  if (m_deterministic)
    builder.SetDeterministicForTests("0123456789abcdef0123456789abcdef",
                                     PdfDate{2024, 1, 31, 23, 59, 59});
  else if (const std::optional<PdfDate> epoch = SourceDateEpochFromEnvironment())
    builder.SetReproducible(*epoch);

  std::vector<UnreadableEntry> unreadable;
  std::vector<EndedEarlyEntry> endedEarly;
  try {
    builder.OpenScratchFile();
    const bool anyRead = AddPages(builder, unreadable, endedEarly);
    if (Cancelled()) throw OperationCancelled();
    if (!anyRead) {
      ConversionResult result = Failed(ConversionFailure::NothingReadable, kNothingReadableMessage);
      result.Unreadable = std::move(unreadable);
      return result;
    }
    Report(-1, ConversionStage::Saving);
    CancellableOutput output(*file, CancelToken(m_cancel));
    builder.SaveToStream(output, m_settings.Title, m_settings.Author, m_settings.Subject,
                         m_settings.Keywords, CreatorText(), "", PdfDate{});
    if (Cancelled()) throw OperationCancelled();
    file->Commit();
  } catch (const OperationCancelled&) {
    return Failed(ConversionFailure::Cancelled, kCancelledMessage);
  } catch (const TempFileError& error) {
    return Failed(ConversionFailure::TemporaryFileFailed, kSaveFailedMessage, error.what());
  } catch (const Error& error) {
    return Failed(ConversionFailure::SaveFailed, kSaveFailedMessage, error.what());
  } catch (const std::bad_alloc&) {
    return Failed(ConversionFailure::OutOfMemory, kSaveFailedMessage);
  }
  ConversionResult result;
  result.PageCount = builder.PageCount();
  result.Unreadable = std::move(unreadable);
  result.EndedEarly = std::move(endedEarly);
  return result;
}

bool ConversionJob::Cancelled() const { return m_cancel && m_cancel->load(); }

void ConversionJob::Report(int entry, ConversionStage stage) const {
  if (m_stageProgress) m_stageProgress(entry, stage);
}

bool ConversionJob::AddPages(PdfBuilder& builder, std::vector<UnreadableEntry>& unreadable,
                             std::vector<EndedEarlyEntry>& endedEarly) {
  const std::shared_ptr<const EntryReader> reader =
      m_reader ? m_reader : std::shared_ptr<const EntryReader>(MakeLoaderEntryReader(m_cancel));
  const CancelToken cancel(m_cancel);
  // A slot whose frame was read and prepared, even when it shows nothing,
  // makes the document worth writing.
  bool anyRead = false;
  const Size2 slotSize = SlotSizeOf(m_settings);
  auto read = [slotSize, quality = m_settings.JPEGQuality, autoOrient = m_settings.AutoOrient](
                  const EntryReader& reader, const ImageListItem& entry,
                  const EntryReadRequest& request, Bitmap& bitmap, EntryReadNotes& notes) {
    const int orientation =
        autoOrient ? StoredOrientation(entry.FilePath, ParseFrameIndex(entry.SourceName)) : 1;
    // Orientations 5 to 8 swap the stored sides, as do quarter turns.
    const bool uprightSwaps = orientation >= 5 && orientation <= 8;
    const int angle = entry.Angle();
    const bool sideways = uprightSwaps != (angle == 90 || angle == 270);
    EntryReadRequest asked = request;
    if (asked.MemoryBudget != 0 && slotSize.Width > 0) {
      asked.LeastKept = [slotSize, quality, sideways](int width, int height) {
        const Size2 onPage = Turned({width, height}, sideways);
        return Turned(
            SizesInSlot(slotSize.Width, slotSize.Height, onPage.Width, onPage.Height, quality).Kept,
            sideways);
      };
    }
    std::optional<EntryReadError> error = reader.Read(entry, asked, bitmap, notes);
    // The stored orientation comes before the entry's own rotation.
    if (!error && autoOrient) {
      if (!ApplyOrientation(bitmap, orientation))
        error = EntryReadError{ReadFailure::OutOfMemory, "turning the image upright"};
      else if (uprightSwaps)
        std::swap(notes.StoredWidth, notes.StoredHeight);
    }
    return error;
  };
  const int total = static_cast<int>(m_entries.size());
  const bool lossless = m_settings.Cop == kOriginalData;
  const bool copyFax = m_settings.Cop == kG4;
  const bool ownSize = IsOwnSizeEntry(m_settings.Size);
  const EntryReadRequest request = ReadRequestFor(m_settings, slotSize);
  const bool prepareAhead = !ownSize && slotSize.Width > 0 && slotSize.Height > 0;
  // A second reader lets two threads read side by side.
  std::vector<std::shared_ptr<const EntryReader>> readers{reader};
  if (prepareAhead && reader->ReadsOnAnyThread()) {
    if (std::unique_ptr<EntryReader> twin = reader->Twin()) readers.push_back(std::move(twin));
  }
  // Side by side, two large frames would together pass the memory budget
  // that each keeps alone: one then waits for the other.
  std::unique_ptr<MemoryGate> gate;
  if (readers.size() > 1 && request.MemoryBudget != 0)
    gate = std::make_unique<MemoryGate>(request.MemoryBudget);
  // prepare: fit, reduce and flatten the frame for a slot of slotSize.
  // worker: whose reader reads.
  auto readEntry = [&](int index, bool prepare, int worker) {
    const ImageListItem& entry = m_entries[static_cast<size_t>(index)];
    const EntryReader& workerReader = *readers[static_cast<size_t>(worker)];
    std::optional<MemoryGate::Hold> hold;
    if (gate)
      hold.emplace(*gate, std::min(workerReader.FrameBytesGuess(entry), request.MemoryBudget));
    ReadEntry got;
    EntryReadNotes notes;
    got.Error = read(workerReader, entry, request, *got.Cell.Bitmap, notes);
    if (got.Error) return got;
    got.EndedEarly = notes.EndedEarly;
    got.Stored = {notes.StoredWidth, notes.StoredHeight};
    if (prepare) {
      got.Cell.CellWidth = slotSize.Width;
      got.Cell.CellHeight = slotSize.Height;
      // Two threads that each resample on their own keep the cores busy.
      const int resampleThreads = readers.size() > 1 ? 1 : 0;
      got.PrepareFailed = PrepareSlot(got.Cell, entry.Angle(), m_settings.JPEGQuality, got.Stored,
                                      cancel, resampleThreads);
      got.Prepared = true;
    }
    return got;
  };
  // Every entry is decoded, in order, unless a file's own data may be
  // copied: one thread per reader then reads and prepares the next entries
  // while this thread encodes, so at most two whole frames are held at a
  // time. An own-size page needs its frame before its size: those are read
  // one ahead on one thread. Declared after everything its work uses, so
  // that it ends first.
  std::unique_ptr<WorkAhead<ReadEntry>> ahead;
  if (!lossless && !copyFax && reader->ReadsOnAnyThread() && total > 1) {
    // Frames of one file follow each other on one reader, which keeps the
    // file open and its decoder where it stopped; files alternate.
    std::vector<int> workerOf(static_cast<size_t>(total), 0);
    for (size_t i = 1; readers.size() > 1 && i < workerOf.size(); ++i) {
      const bool sameFile = m_entries[i].FilePath == m_entries[i - 1].FilePath;
      workerOf[i] = sameFile ? workerOf[i - 1] : 1 - workerOf[i - 1];
    }
    const int threads = static_cast<int>(readers.size());
    ahead = std::make_unique<WorkAhead<ReadEntry>>(
        std::move(workerOf), prepareAhead ? threads + 1 : 1,
        [&readEntry, prepareAhead](int index, int worker) {
          return readEntry(index, prepareAhead, worker);
        },
        cancel);
  }
  // Nothing when the entry could not be read; it is then noted as
  // unreadable, and one read whole is noted when it ended early.
  auto load = [&](int index, const ImageListItem& entry) -> std::optional<ReadEntry> {
    Report(index, ConversionStage::Reading);
    std::optional<ReadEntry> got;
    if (ahead) {
      got = ahead->Take();
      if (!got) throw OperationCancelled();
    } else {
      got = readEntry(index, false, 0);
    }
    // Work ahead may finish after the cancel came: nothing more is begun.
    if (Cancelled()) throw OperationCancelled();
    if (!got->Error) {
      if (got->EndedEarly) endedEarly.push_back(MakeEndedEarly(index, entry));
      return got;
    }
    if (got->Error->Reason == ReadFailure::Cancelled) throw OperationCancelled();
    unreadable.push_back(MakeUnreadable(index, entry, std::move(*got->Error)));
    return std::nullopt;
  };

  const GridShape shape = ownSize ? GridShape{} : MergeGridOf(m_settings);
  const int perPage = shape.Rows * shape.Columns;
  const int margin = MarginPoints(m_settings.Margin);
  int width = m_settings.PageWidth;
  int height = m_settings.PageHeight;
  PageGrid grid;
  int slot = 0;
  const std::function<void(int)> encoding = [this](int entry) {
    Report(entry, ConversionStage::Encoding);
  };
  OriginalFinder originals;

  for (int i = 0; i < total; ++i) {
    if (Cancelled()) throw OperationCancelled();
    if (m_progress) m_progress(i + 1, total);
    const ImageListItem& entry = m_entries[static_cast<size_t>(i)];
    const int angle = entry.Angle();

    // Original-data mode embeds what the PDF can carry as it stands and
    // decodes the rest.
    // A stored orientation is applied to decoded pixels only.
    const bool turnsUpright =
        (lossless || copyFax) && m_settings.AutoOrient &&
        StoredOrientation(entry.FilePath, ParseFrameIndex(entry.SourceName)) != 1;
    std::unique_ptr<OriginalImage> original =
        lossless && !turnsUpright
            ? originals.Find(entry.FilePath, ParseFrameIndex(entry.SourceName))
            : nullptr;
    // With Group 4 chosen, a Group 4 page that keeps every pixel and needs
    // no turn is copied: decoding and encoding it again gives the same.
    bool copiedFax = false;
    if (copyFax && angle == 0 && !turnsUpright && StartsLikeTiff(entry.FilePath)) {
      original = originals.Find(entry.FilePath, ParseFrameIndex(entry.SourceName));
      copiedFax = original && original->Type == OriginalImage::Kind::Fax && original->K < 0;
      if (!copiedFax) original.reset();
    }

    // In own-size mode the frame is read first: its size is the page's.
    Bitmap ownFrame;
    Size2 stored;
    bool loaded = original != nullptr;
    std::optional<ReadEntry> got;
    auto loadInto = [&](Bitmap& frame) {
      got = load(i, entry);
      if (!got) return false;
      frame.TakeFrom(*got->Cell.Bitmap);
      stored = got->Stored;
      return true;
    };
    if (ownSize) {
      if (!original) loaded = loadInto(ownFrame);
      int frameWidth = original ? original->Width : loaded ? ownFrame.Width() : entry.FrameWidth;
      int frameHeight = original ? original->Height
                        : loaded ? ownFrame.Height()
                                 : entry.FrameHeight;
      // A frame of unknown size keeps the previous page size rather than
      // making a page of no size.
      if (frameWidth > 0 && frameHeight > 0) {
        if (angle == 0 || angle == 180) {
          width = frameWidth;
          height = frameHeight;
        } else {
          width = frameHeight;
          height = frameWidth;
        }
      }
    }

    if (i % perPage == 0) {
      grid.clear();
      builder.AddPage(width, height);
      grid = MakePageGrid(width, height, margin, shape);
      slot = 0;
    }
    PageCell& cell =
        grid[static_cast<size_t>(slot / shape.Columns)][static_cast<size_t>(slot % shape.Columns)];
    if (copiedFax &&
        !KeepsEveryPixel(cell, original->Width, original->Height, m_settings.JPEGQuality)) {
      original.reset();
      loaded = ownSize ? loadInto(ownFrame) : false;
    }
    if (original) {
      cell.Original = std::move(original);
    } else if (ownSize) {
      if (loaded) cell.Bitmap->TakeFrom(ownFrame);
    } else {
      loaded = loadInto(*cell.Bitmap);
    }
    if (loaded) {
      Report(i, ConversionStage::Preparing);
      if (Cancelled()) throw OperationCancelled();
    }
    if (loaded && (lossless || cell.Original)) {
      PrepareLosslessSlot(cell, angle);
      anyRead = true;
    } else if (loaded) {
      // Work ahead prepares the frame where it reads it.
      const bool prepared = got && got->Prepared;
      if (prepared) {
        cell.DrawWidth = got->Cell.DrawWidth;
        cell.DrawHeight = got->Cell.DrawHeight;
      }
      if (const char* failed =
              prepared ? got->PrepareFailed
                       : PrepareSlot(cell, angle, m_settings.JPEGQuality, stored, cancel, 0)) {
        MakeSlotEmpty(cell);
        unreadable.push_back(
            MakeUnreadable(i, entry, EntryReadError{ReadFailure::OutOfMemory, failed}));
        // Its slot is empty: it is named once, as unreadable.
        if (!endedEarly.empty() && endedEarly.back().Index == i) endedEarly.pop_back();
      } else {
        anyRead = true;
      }
    } else {
      MakeSlotEmpty(cell);
    }

    if ((i + 1) % perPage != 0) {
      ++slot;
    } else {
      FinishPage(builder, grid, m_settings, width, height, i + 1 - perPage, encoding);
      slot = 0;
    }
  }
  if (slot > 0) FinishPage(builder, grid, m_settings, width, height, total - slot, encoding);
  return anyRead;
}

}  // namespace pictavo

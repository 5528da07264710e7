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
#include "convert/entry_feed.h"
#include "convert/original_finder.h"
#include "convert/page_setup.h"
#include "convert/slot_preparation.h"
#include "convert/source_date_epoch.h"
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
  const int total = static_cast<int>(m_entries.size());
  const bool lossless = m_settings.Cop == kOriginalData;
  const bool copyFax = m_settings.Cop == kG4;
  const bool ownSize = IsOwnSizeEntry(m_settings.Size);
  FeedPlan plan;
  plan.SlotSize = SlotSizeOf(m_settings);
  plan.Request = ReadRequestFor(m_settings, plan.SlotSize);
  plan.Quality = m_settings.JPEGQuality;
  plan.AutoOrient = m_settings.AutoOrient;
  // Unless a file's own data may be copied.
  plan.ReadsEveryEntry = !lossless && !copyFax;
  EntryFeed feed(m_entries, reader, plan, cancel);
  // Nothing when the entry could not be read; it is then noted as
  // unreadable, and one read whole is noted when it ended early.
  auto load = [&](int index, const ImageListItem& entry) -> std::optional<ReadEntry> {
    Report(index, ConversionStage::Reading);
    std::optional<ReadEntry> got = feed.Take(index);
    if (!got) throw OperationCancelled();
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

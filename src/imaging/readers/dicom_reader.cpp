// DICOM Part 10 files through DCMTK: every frame; uncompressed, RLE, JPEG
// and JPEG-LS transfer syntaxes, and JPEG 2000 through OpenJPEG; monochrome shown through the
// file's first window or, without one, stretched over the values present.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/file_descriptor.h"
#include "imaging/readers/formats_support.h"
#include "imaging/readers/j2k_samples.h"

namespace pictavo {
namespace {

// Values longer than this are left in the file until they are used.
constexpr Uint32 kReadNowUpTo = 4096;

// Codec registration and the logger level are process-wide in DCMTK.
void SetUpOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
  });
}

// A parsed file and the in-memory file it was read from. DCMTK defers large
// values and reads them later by name; a memory file gives it a name, and
// its skip over a deferred value is what refuses a length beyond the end of
// the data (from a plain buffer it would allocate whatever a length claims).
struct ParsedDicom {
  FileDescriptor memory;
  std::unique_ptr<DcmFileFormat> format;
  DcmDataset& Dataset() const { return *format->getDataset(); }
};

FileDescriptor MemoryFile(ByteView file) {
  FileDescriptor fd(::memfd_create("pictavo-dicom", MFD_CLOEXEC));
  if (fd.Valid() && WriteAllToDescriptor(fd.Get(), file.data, file.size) != 0)
    return FileDescriptor();
  return fd;
}

// DCMTK reports through OFCondition values and image status codes: this is
// the one place that reads a file into a dataset, or fails.
std::unique_ptr<ParsedDicom> Parse(ByteView file) {
  if (!file.data || file.size < 132) return nullptr;
  SetUpOnce();
  auto parsed = std::make_unique<ParsedDicom>();
  parsed->memory = MemoryFile(file);
  if (!parsed->memory.Valid()) return nullptr;
  const std::string name = "/proc/self/fd/" + std::to_string(parsed->memory.Get());
  parsed->format = std::make_unique<DcmFileFormat>();
  const OFCondition status =
      parsed->format->loadFile(OFFilename(name.c_str()), EXS_Unknown, EGL_noChange, kReadNowUpTo);
  if (status.bad() || !parsed->format->getDataset() || !parsed->Dataset().tagExists(DCM_PixelData))
    return nullptr;
  return parsed;
}

// DCMTK looks for the bit depth of a JPEG fragment by walking its markers
// up to the frame header, and never moves past a TEM marker (FF 01): such a
// fragment would hang it. The walk is repeated here with its own steps.
bool BitDepthScanEnds(const uint8_t* data, uint32_t length) {
  uint32_t at = 0;
  while (at + 4 < length) {
    const uint8_t marker = data[at + 1];
    if (data[at] != 0xFF) return true;  // DCMTK stops at anything else
    if (marker == 0x01) return false;
    if (marker == 0xC8) return true;  // reserved: DCMTK stops
    const bool frameHeader =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frameHeader) return true;
    if (marker == 0xFF) {
      at += 1;
    } else if ((marker >= 0xD0 && marker <= 0xD9) || (marker > 0x02 && marker <= 0xBF)) {
      at += 2;
    } else if (marker >= 0xC4) {
      at += ((uint32_t{data[at + 2]} << 8) | data[at + 3]) + 2;
    } else {
      return true;
    }
  }
  return true;
}

bool EncapsulatedFragmentsAreSafe(DcmDataset& dataset) {
  DcmElement* element = nullptr;
  if (dataset.findAndGetElement(DCM_PixelData, element).bad() || !element) return false;
  const E_TransferSyntax syntax = dataset.getOriginalXfer();
  if (!DcmXfer(syntax).isEncapsulated()) return true;
  DcmPixelSequence* sequence = nullptr;
  auto* pixelData = static_cast<DcmPixelData*>(element);
  if (pixelData->getEncapsulatedRepresentation(syntax, nullptr, sequence).bad() || !sequence)
    return false;
  for (unsigned long i = 1; i < sequence->card(); ++i) {
    DcmPixelItem* fragment = nullptr;
    Uint8* data = nullptr;
    if (sequence->getItem(fragment, i).bad() || !fragment) return false;
    if (fragment->getUint8Array(data).bad()) return false;
    if (data && !BitDepthScanEnds(data, fragment->getLength())) return false;
  }
  return true;
}

// Big-endian pixel data is swapped by DCMTK in 16-bit words, the width of
// its OW value: each 32-bit sample then has its halves exchanged. They are
// put back in memory; false when the data cannot be read.
bool RestoreBigEndianWideSamples(DcmDataset& dataset, bool& inMemory) {
  inMemory = false;
  Uint16 bitsAllocated = 0;
  if (dataset.getOriginalXfer() != EXS_BigEndianExplicit ||
      dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad() || bitsAllocated != 32)
    return true;
  DcmElement* element = nullptr;
  if (dataset.findAndGetElement(DCM_PixelData, element).bad() || !element) return false;
  Uint16* words = nullptr;
  if (element->loadAllDataIntoMemory().bad() || element->getUint16Array(words).bad() || !words)
    return false;
  const unsigned long count = element->getLength() / 2;
  for (unsigned long i = 0; i + 1 < count; i += 2) std::swap(words[i], words[i + 1]);
  inMemory = true;
  return true;
}

int Frames(DcmDataset& dataset) {
  Sint32 frames = 1;
  if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad()) frames = 1;
  return frames > 0 ? static_cast<int>(frames) : 0;
}

bool IsJpeg2000(E_TransferSyntax syntax) {
  return syntax == EXS_JPEG2000LosslessOnly || syntax == EXS_JPEG2000;
}

// JPEG and JPEG-LS streams: each frame opens with SOI.
bool IsJpegFamily(E_TransferSyntax syntax) {
  return DcmXfer(syntax).isEncapsulated() && syntax != EXS_RLELossless && !IsJpeg2000(syntax);
}

DcmPixelSequence* PixelSequence(DcmDataset& dataset) {
  DcmElement* element = nullptr;
  DcmPixelSequence* sequence = nullptr;
  if (dataset.findAndGetElement(DCM_PixelData, element).bad() || !element ||
      static_cast<DcmPixelData*>(element)
          ->getEncapsulatedRepresentation(dataset.getOriginalXfer(), nullptr, sequence)
          .bad())
    return nullptr;
  return sequence;
}

// The bytes of each frame, item headers included, told apart by the code
// streams' own markers: a frame starts at a fragment that opens a stream
// (SOI FF D8 FF, or SOC and SIZ FF 4F FF 51 for JPEG 2000); a fragment after
// one that closed its stream (EOI or EOC, FF D9, maybe padded to an even
// length) that opens none is passed over.
DcmOffsetList FrameSizesByMarkers(DcmPixelSequence& sequence, bool jpeg2000) {
  DcmOffsetList sizes;
  bool closed = true, counting = false;
  for (unsigned long i = 1; i < sequence.card(); ++i) {
    DcmPixelItem* fragment = nullptr;
    Uint8* data = nullptr;
    if (sequence.getItem(fragment, i).bad() || !fragment || fragment->getUint8Array(data).bad())
      return {};
    const Uint32 length = data ? fragment->getLength() : 0;
    const bool opens = length >= 4 && data[0] == 0xFF &&
                       (jpeg2000 ? data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51
                                 : data[1] == 0xD8 && data[2] == 0xFF);
    if (opens) {
      sizes.push_back(0);
      counting = true;
    } else if (closed) {
      counting = false;  // stray data between streams
    }
    if (counting) sizes.back() += length + 8;
    const auto endsAt = [&](Uint32 end) {
      return end >= 2 && data[end - 2] == 0xFF && data[end - 1] == 0xD9;
    };
    closed = endsAt(length) || (length >= 3 && data[length - 1] == 0 && endsAt(length - 1));
  }
  return sizes;
}

// A multi-frame file without an offset table and with more fragments than
// frames leaves the decoders no way to find a frame's fragments. Viewers
// find them by the streams' markers; the table is made from those, when
// they give as many frames as the file says it has.
void FillMissingOffsetTable(DcmDataset& dataset) {
  const E_TransferSyntax syntax = dataset.getOriginalXfer();
  if (!IsJpeg2000(syntax) && !IsJpegFamily(syntax)) return;
  DcmPixelSequence* sequence = PixelSequence(dataset);
  DcmPixelItem* table = nullptr;
  const int frames = Frames(dataset);
  if (!sequence || frames < 2 || sequence->card() - 1 <= static_cast<unsigned long>(frames) ||
      sequence->getItem(table, 0).bad() || !table || table->getLength() != 0)
    return;
  const DcmOffsetList sizes = FrameSizesByMarkers(*sequence, IsJpeg2000(syntax));
  if (sizes.size() == static_cast<size_t>(frames)) table->createOffsetTable(sizes);
}

// The code stream of one frame: its fragments as the offset table (or one
// fragment a frame) tells them apart; all of them for a single frame.
std::vector<uint8_t> FrameCodeStream(DcmDataset& dataset, int frame) {
  DcmPixelSequence* sequence = PixelSequence(dataset);
  if (!sequence || sequence->card() < 2) return {};
  // Item 0 is the offset table; fragments count from 1.
  const int frames = Frames(dataset);
  Uint32 first = 0, next = static_cast<Uint32>(sequence->card());
  if (DcmCodec::determineStartFragment(frame, frames, sequence, first).bad() ||
      (frame + 1 < frames &&
       DcmCodec::determineStartFragment(frame + 1, frames, sequence, next).bad()) ||
      first < 1 || next <= first || next > sequence->card())
    return {};
  std::vector<uint8_t> code;
  for (Uint32 i = first; i < next; ++i) {
    DcmPixelItem* fragment = nullptr;
    Uint8* data = nullptr;
    if (sequence->getItem(fragment, i).bad() || !fragment || fragment->getUint8Array(data).bad())
      return {};
    if (data) code.insert(code.end(), data, data + fragment->getLength());
  }
  return code;
}

// Puts the decoded samples of one JPEG 2000 frame in place of the pixel
// data, as a single uncompressed frame that DCMTK then shows as any other.
// OpenJPEG has undone the stream's colour transform, so such frames are RGB.
bool ReplaceJpeg2000Frame(DcmDataset& dataset, int frame, uint64_t maxPixels) {
  const std::vector<uint8_t> code = FrameCodeStream(dataset, frame);
  const std::optional<J2kSamples> decoded =
      DecodeJ2kCodeStream({code.data(), code.size()}, maxPixels);
  Uint16 rows = 0, columns = 0, samplesPerPixel = 1, bitsAllocated = 0;
  if (!decoded || dataset.findAndGetUint16(DCM_Rows, rows).bad() ||
      dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
      dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad())
    return false;
  dataset.findAndGetUint16(DCM_SamplesPerPixel, samplesPerPixel);
  if (decoded->Width != columns || decoded->Height != rows ||
      decoded->Components != samplesPerPixel)
    return false;
  const std::vector<int32_t>& samples = decoded->Samples;
  OFCondition status = EC_IllegalCall;
  if (bitsAllocated == 8) {
    std::vector<Uint8> values(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
      values[i] = static_cast<Uint8>(decoded->Signed ? samples[i] : std::clamp(samples[i], 0, 255));
    status = dataset.putAndInsertUint8Array(DCM_PixelData, values.data(), values.size());
  } else if (bitsAllocated == 16) {
    std::vector<Uint16> values(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) values[i] = static_cast<Uint16>(samples[i]);
    status = dataset.putAndInsertUint16Array(DCM_PixelData, values.data(), values.size());
  }
  if (status.bad()) return false;
  OFString photometric;
  dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
  if (photometric == "YBR_RCT" || photometric == "YBR_ICT")
    dataset.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
  if (samplesPerPixel > 1) dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
  return dataset.putAndInsertString(DCM_NumberOfFrames, "1").good();
}

class DicomReader : public FormatReader {
 public:
  int FrameCount(ByteView file) const override {
    const std::unique_ptr<ParsedDicom> parsed = Parse(file);
    return parsed ? Frames(parsed->Dataset()) : 0;
  }

  bool Read(ByteView file, Bitmap& bitmap, ImageParams& params, uint64_t maxPixels) const override {
    const std::unique_ptr<ParsedDicom> parsed = Parse(file);
    if (!parsed) return false;
    DcmDataset& dataset = parsed->Dataset();
    if (params.FrameIndex < 0 || params.FrameIndex >= Frames(dataset)) return false;
    Uint16 rows = 0, columns = 0;
    if (dataset.findAndGetUint16(DCM_Rows, rows).bad() ||
        dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        !FrameFits(columns, rows, maxPixels))
      return false;

    // Colour files that leave out how their samples are arranged are taken
    // as colour-by-pixel, as viewers take them: the decoders of compressed
    // data deliver that, and DCMTK would refuse the file.
    Uint16 samplesPerPixel = 1;
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samplesPerPixel);
    if (samplesPerPixel > 1 && !dataset.tagExists(DCM_PlanarConfiguration))
      dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    E_TransferSyntax syntax = dataset.getOriginalXfer();
    unsigned long frame = static_cast<unsigned long>(params.FrameIndex);
    bool inMemory = false;
    FillMissingOffsetTable(dataset);
    if (IsJpeg2000(syntax)) {
      if (!ReplaceJpeg2000Frame(dataset, params.FrameIndex, maxPixels)) return false;
      syntax = EXS_LittleEndianExplicit;
      frame = 0;
      inMemory = true;
    } else {
      if (!EncapsulatedFragmentsAreSafe(dataset)) return false;
      if (!RestoreBigEndianWideSamples(dataset, inMemory)) return false;
    }
    DicomImage image(parsed->format.get(), syntax, inMemory ? 0 : CIF_UsePartialAccessToPixelData,
                     frame, 1);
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

/*
 * Builds a document's pages and places images on them: AddPage makes a content stream and a
 * compact page object, and the image entry points turn bitmaps or already encoded image data into
 * image streams. Each image is registered, moved whole into the builder's single scratch file, and
 * referred to by a name "lm<index>" recorded in m_imageNames. Drawing operators for each placement
 * are appended to the current page's content stream. A page must exist before any image call. When
 * a new page is added, the previous page's content is spooled too, and ReplaceObject keeps the
 * object table pointing at whichever form now holds each number.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "base/error.h"
#include "codecs/byte_sink.h"
#include "codecs/ccitt_encoder.h"
#include "codecs/flate_encoder.h"
#include "codecs/jpeg_stream.h"
#include "codecs/lzw_encoder.h"
#include "codecs/progress_record.h"
#include "codecs/run_length_encoder.h"
#include "imaging/image_params.h"
#include "pdf/original_image.h"
#include "pdf/pdf_builder.h"
#include "pdf/pdf_number_format.h"
#include "pdf/pdf_operators.h"

namespace pictavo {

namespace {

// PNG data may change filter from row to row.
constexpr int kPngAnyPredictor = 15;

// These codes travel in ImageParams.PdfCompression; AddBitmap rejects anything above Flate, and
// None or any unlisted code is written uncompressed.
enum class PdfCompression : uint8_t {
  None = 0,
  RunLength = 1,
  G4 = 2,
  G32D = 3,
  Jpeg = 4,
  Lzw = 5,
  Flate = 6
};

// Reverses each 3-byte pixel, so bytes 10, 20, 30 become 30, 20, 10. The source and destination
// are separate buffers of width times 3 bytes.
void CopyBgrAsRgb(const uint8_t* bgr, uint8_t* rgb, int width) {
  for (int x = 0; x < width; ++x, bgr += 3, rgb += 3) {
    rgb[0] = bgr[2];
    rgb[1] = bgr[1];
    rgb[2] = bgr[0];
  }
}

// Callers pass k as -1 for G4 and 1 for G3 2D. Columns and Rows come from the bitmap, so they
// always match the encoded rows.
std::unique_ptr<PdfDictionaryObject> FaxDecodeParms(int k, const Bitmap& bitmap) {
  auto parms = std::make_unique<PdfDictionaryObject>();
  parms->Add("K", MakeInteger(k));
  parms->Add("BlackIs1", std::make_unique<PdfBooleanObject>(true));
  parms->Add("Columns", MakeInteger(bitmap.Width()));
  parms->Add("Rows", MakeInteger(bitmap.Height()));
  parms->Add("EndOfLine", std::make_unique<PdfBooleanObject>(false));
  parms->Add("Uncompressed", std::make_unique<PdfBooleanObject>(true));
  parms->Add("EncodedByteAlign", std::make_unique<PdfBooleanObject>(false));
  parms->Add("EndOfBlock", std::make_unique<PdfBooleanObject>(false));
  return parms;
}

// An encoder stopped by the caller's cancel is not a failure of the image.
void FailIfAborted(ProgressRecord& progress) {
  // ThrowIfCancelled gets the first chance to throw; only a stop that it lets through becomes the
  // generic encoding Error.
  if (!progress.ShouldStop()) return;
  progress.Cancel.ThrowIfCancelled();
  throw Error("The image could not be encoded.");
}

// predictor: the /Predictor value, 10 and above for PNG-filtered rows.
std::unique_ptr<PdfDictionaryObject> PredictorParms(int predictor, int colors, int bitsPerComponent,
                                                    int columns) {
  // Columns is a count of pixels, not bytes; the decoder derives the row length from it together
  // with Colors and BitsPerComponent.
  auto parms = std::make_unique<PdfDictionaryObject>();
  parms->Add("Predictor", MakeInteger(predictor));
  parms->Add("Colors", MakeInteger(colors));
  parms->Add("BitsPerComponent", MakeInteger(bitsPerComponent));
  parms->Add("Columns", MakeInteger(columns));
  return parms;
}

// Rows of the bitmap through zlib with one PNG predictor for the image;
// convert, when given, rewrites a row into scratch before it is encoded.
void EncodeFlate(const Bitmap& bitmap, size_t rowBytes, int bytesPerPixel, int colors,
                 int bitsPerComponent, PdfStreamObject& stream, ProgressRecord& progress,
                 void (*convert)(const uint8_t*, uint8_t*, int)) {
  const int height = bitmap.Height();
  // The predictor's choice does not depend on the order of a pixel's bytes.
  const PngPredictor predictor = ChoosePngPredictor([&bitmap](int r) { return bitmap.Row(r); },
                                                    height, rowBytes, bytesPerPixel);
  // The whole compressed image is collected in memory and appended to the stream only after every
  // row is written, so a stopped encoding never leaves partial data in the stream.
  MemorySink sink;
  FlateEncoder encoder(sink, rowBytes, bytesPerPixel, predictor);
  // The scratch row is allocated only when a conversion is given, and it stays empty otherwise.
  std::vector<uint8_t> row(convert ? rowBytes : 0);
  for (int r = 0; r < height && !progress.ShouldStop(); ++r) {
    if (convert) {
      convert(bitmap.Row(r), row.data(), bitmap.Width());
      encoder.WriteRow(row.data());
    } else {
      encoder.WriteRow(bitmap.Row(r));
    }
  }
  FailIfAborted(progress);
  // Finish must come before reading the sink, since the encoder may still hold bytes until then.
  encoder.Finish();
  stream.AppendData(sink.Bytes().data(), sink.Bytes().size());
  // For RGB, a Columns of width with 3 colours and 8 bits gives rows of 3 times width bytes, which
  // equals rowBytes as encoded.
  stream.Dictionary().Add("Filter", MakeName("FlateDecode"));
  stream.Dictionary().Add("DecodeParms", PredictorParms(PdfPredictorValue(predictor), colors,
                                                        bitsPerComponent, bitmap.Width()));
}

}  // namespace

int32_t PdfBuilder::AddPage(int32_t width, int32_t height) {
  RequireFilling();
  // The finished page's content waits on disk; only an unusual caller
  // appending to an earlier page brings it back.
  if (m_currentPage >= 0 && m_scratch) SpoolContent(static_cast<size_t>(m_currentPage));
  // The content stream is registered before the page because the page records its object number;
  // every page shares the one resources object number.
  m_contents.push_back(std::make_unique<PdfStreamObject>());
  PdfObject& content = *m_contents.back();
  RegisterObject(content);

  m_pages.push_back(
      std::make_unique<PdfPageObject>(width, height, m_resources->Number, content.Number));
  RegisterObject(*m_pages.back());

  // Page heights are kept apart from the page objects because FlipY needs them after those objects
  // hold only integers.
  m_pageSizes.push_back(PageSize{static_cast<double>(width), static_cast<double>(height)});
  m_currentPage = static_cast<int32_t>(m_pages.size()) - 1;
  return m_currentPage;
}

void PdfBuilder::RequirePage() const {
  RequireFilling();
  if (m_currentPage < 0) throw std::logic_error("PdfBuilder: no page added yet");
}

void PdfBuilder::AppendToContent(int32_t pageIndex, const std::string& text) {
  RequireFilling();
  if (pageIndex < 0 || pageIndex >= PageCount()) {
    throw std::out_of_range("PdfBuilder::AppendToContent: no such page");
  }
  // If the page's content was spooled, ContentInMemory reads it back into a new in-memory stream
  // first.
  ContentInMemory(static_cast<size_t>(pageIndex)).AppendData(text);
}

void PdfBuilder::ReplaceObject(std::unique_ptr<PdfObject>& slot,
                               std::unique_ptr<PdfObject> object) {
  // The new object takes the old number. m_objects is indexed from number 1, so object 5 sits at
  // index 4. The table is updated before the slot is assigned, which frees the old object, so the
  // table never points at a freed object.
  object->Number = slot->Number;
  m_objects[static_cast<size_t>(object->Number) - 1] = object.get();
  slot = std::move(object);
}

void PdfBuilder::SpoolContent(size_t pageIndex) {
  auto* stream = dynamic_cast<PdfStreamObject*>(m_contents[pageIndex].get());
  // Content that is already spooled is not a PdfStreamObject, so it is left as it is.
  if (!stream) return;
  ReplaceObject(m_contents[pageIndex], stream->SpoolWhole(*m_scratch));
}

PdfStreamObject& PdfBuilder::ContentInMemory(size_t pageIndex) {
  // Only the data are read back; the rebuilt stream keeps the same number through ReplaceObject.
  if (auto* spooled = dynamic_cast<PdfSpooledObject*>(m_contents[pageIndex].get())) {
    const std::vector<uint8_t> data = spooled->ReadData();
    ReplaceObject(m_contents[pageIndex],
                  std::make_unique<PdfStreamObject>(data.data(), data.size()));
  }
  return static_cast<PdfStreamObject&>(*m_contents[pageIndex]);
}

double PdfBuilder::FlipY(double y) const {
  RequirePage();
  // PDF y grows upward from the bottom, while callers measure from the top: on a page 800 high, y
  // 100 becomes 700.
  return m_pageSizes[static_cast<size_t>(m_currentPage)].height - y;
}

PdfDictionaryObject& PdfBuilder::ResourceDictionary(const char* key) {
  // The resources dictionary is expected to hold a dictionary under key; the result is cast
  // without a check.
  return static_cast<PdfDictionaryObject&>(*m_resources->Find(key));
}

std::string PdfBuilder::AlphaState(double opacity, bool stroke) {
  RequireFilling();
  // Opacity 0.5 gives trunc(127.5) = 127 and the name GSF127; opacity 1 gives 255, and zero,
  // negative or NaN gives 0.
  int level = 0;
  if (opacity > 0) {
    const double scaled = std::trunc(opacity * 255);
    level = scaled >= 255 ? 255 : static_cast<int>(scaled);
  }
  const std::string name = std::string(stroke ? "GSS" : "GSF") + FormatInt(level);
  // One flag per level, 0..255, so each state is created once. A later opacity that maps to the
  // same level, such as 0.501 after 0.5, reuses the first entry and its ca value.
  bool& exists = (stroke ? m_strokeAlpha : m_fillAlpha)[static_cast<size_t>(level)];
  if (!exists) {
    auto state = std::make_unique<PdfDictionaryObject>();
    state->Add(stroke ? "CA" : "ca", std::make_unique<PdfRealObject>(opacity));
    ResourceDictionary("ExtGState").Add(name, std::move(state));
    exists = true;
  }
  return name;
}

std::string PdfBuilder::FillAlphaState(double opacity) { return AlphaState(opacity, false); }
std::string PdfBuilder::StrokeAlphaState(double opacity) { return AlphaState(opacity, true); }

int32_t PdfBuilder::AddImageStream(std::unique_ptr<PdfStreamObject> stream) {
  PdfStreamObject& image = *stream;
  const int32_t number = RegisterObject(image);
  m_images.push_back(std::move(stream));
  // Registered and owned before the move, so a failing temp file leaves
  // the builder consistent. One file for all images, whole objects in it: a
  // descriptor each would cap a document at the process's descriptor limit,
  // and dictionaries kept in memory would grow with the page count.
  OpenScratchFile();
  std::unique_ptr<PdfObject> spooled = image.SpoolWhole(*m_scratch);
  ReplaceObject(m_images.back(), std::move(spooled));
  // ReplaceObject keeps the number, so the returned number still names the spooled form.
  return number;
}

// May rewrite params.PdfCompression in place. Only the filter, parameters, colour space and bit
// depth are added here; the caller adds Type, Subtype, Width and Height.
std::unique_ptr<PdfStreamObject> PdfBuilder::EncodeImage(Bitmap& bitmap, ImageParams& params,
                                                         ProgressRecord& progress) {
  auto stream = std::make_unique<PdfStreamObject>();
  PdfDictionaryObject& dict = stream->Dictionary();
  const int width = bitmap.Width();
  const int height = bitmap.Height();

  if (params.BitsPerSample == 1 && params.SamplesPerPixel == 1) {
    // JPEG cannot carry 1-bit samples, so a bilevel JPEG request becomes G3 2D and the caller's
    // params record the change.
    if (params.PdfCompression == static_cast<uint8_t>(PdfCompression::Jpeg)) {
      params.PdfCompression = static_cast<uint8_t>(PdfCompression::G32D);
    }
    // Rows are packed at 8 pixels a byte, rounded up: a width of 10 gives 2 bytes.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    switch (static_cast<PdfCompression>(params.PdfCompression)) {
      case PdfCompression::RunLength: {
        // Rows are placed end to end, rowBytes each, because the run-length encoder takes the
        // image as one block.
        std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(height));
        for (int r = 0; r < height && !progress.ShouldStop(); ++r) {
          std::copy_n(bitmap.Row(r), rowBytes, rows.begin() + static_cast<ptrdiff_t>(rowBytes * r));
        }
        FailIfAborted(progress);
        // The buffer is sized for the worst case, then shrunk to the length actually produced.
        std::vector<uint8_t> encoded(RunLengthBound(rows.size()));
        encoded.resize(RunLengthEncode(rows.data(), rows.size(), encoded.data()));
        stream->AppendData(encoded.data(), encoded.size());
        auto filter = std::make_unique<PdfArrayObject>();
        filter->Add(MakeName("RunLengthDecode"));
        dict.Add("Filter", std::move(filter));
        break;
      }
      case PdfCompression::G4:
      case PdfCompression::G32D: {
        const bool g4 = params.PdfCompression == static_cast<uint8_t>(PdfCompression::G4);
        MemorySink sink;
        FaxEncodeState state;
        for (int r = 0; r < height && !progress.ShouldStop(); ++r) {
          if (g4) {
            FaxEncodeG4(bitmap.Row(r), width, sink, 1, progress.Abort, state);
          } else {
            FaxEncodeG32D(bitmap.Row(r), width, sink, 1, progress.Abort, state);
          }
        }
        // A call with a null row and width 0 follows the rows and closes the data in the sink.
        if (g4) {
          FaxEncodeG4(nullptr, 0, sink, 1, progress.Abort, state);
        } else {
          FaxEncodeG32D(nullptr, 0, sink, 1, progress.Abort, state);
        }
        FailIfAborted(progress);
        stream->AppendData(sink.Bytes().data(), sink.Bytes().size());
        dict.Add("Filter", MakeName("CCITTFaxDecode"));
        dict.Add("DecodeParms", FaxDecodeParms(g4 ? -1 : 1, bitmap));
        break;
      }
      case PdfCompression::Lzw: {
        MemorySink sink;
        LzwStatePtr state;
        for (int r = 0; r < height && !progress.ShouldStop(); ++r) {
          LzwEncode(bitmap.Row(r), rowBytes, sink, state);
        }
        FailIfAborted(progress);
        LzwEncode(nullptr, 0, sink, state);
        stream->AppendData(sink.Bytes().data(), sink.Bytes().size());
        dict.Add("Filter", MakeName("LZWDecode"));
        break;
      }
      // A bilevel row is one colour at 1 bit, with bytesPerPixel 1 for the predictor.
      case PdfCompression::Flate:
        EncodeFlate(bitmap, rowBytes, 1, 1, 1, *stream, progress, nullptr);
        break;
      default:
        // The uncompressed case writes the packed rows as they stand, with no Filter entry.
        for (int r = 0; r < height && !progress.ShouldStop(); ++r) {
          stream->AppendData(bitmap.Row(r), rowBytes);
        }
        FailIfAborted(progress);
        break;
    }
    dict.Add("ColorSpace", MakeName("DeviceGray"));
    dict.Add("BitsPerComponent", MakeInteger(1));
    return stream;
  }

  // AddBitmap converts every non-bilevel image to 24-bit, so each pixel here is 3 bytes in BGR
  // order.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  const char* colorSpace = "DeviceRGB";
  switch (static_cast<PdfCompression>(params.PdfCompression)) {
    case PdfCompression::Jpeg: {
      MemorySink sink;
      WriteJpegStream(sink, bitmap, params, progress);
      FailIfAborted(progress);
      stream->AppendData(sink.Bytes().data(), sink.Bytes().size());
      dict.Add("Filter", MakeName("DCTDecode"));
      // A JpegColorSpace of 1 declares the JPEG data as gray instead of RGB.
      if (params.JpegColorSpace == 1) colorSpace = "DeviceGray";
      break;
    }
    case PdfCompression::Lzw: {
      MemorySink sink;
      LzwStatePtr state;
      std::vector<uint8_t> row(rowBytes);
      for (int r = 0; r < height && !progress.ShouldStop(); ++r) {
        CopyBgrAsRgb(bitmap.Row(r), row.data(), width);
        LzwEncode(row.data(), rowBytes, sink, state);
      }
      FailIfAborted(progress);
      LzwEncode(nullptr, 0, sink, state);
      stream->AppendData(sink.Bytes().data(), sink.Bytes().size());
      dict.Add("Filter", MakeName("LZWDecode"));
      break;
    }
    case PdfCompression::Flate:
      EncodeFlate(bitmap, rowBytes, 3, 3, 8, *stream, progress, CopyBgrAsRgb);
      break;
    default: {
      // Left unfilled: zeroing a very large image's rows first would keep a
      // cancel waiting.
      const size_t size = rowBytes * static_cast<size_t>(height);
      std::unique_ptr<uint8_t[]> rgb(new uint8_t[size]);
      for (int r = 0; r < height && !progress.ShouldStop(); ++r) {
        CopyBgrAsRgb(bitmap.Row(r), rgb.get() + rowBytes * static_cast<size_t>(r), width);
      }
      FailIfAborted(progress);
      // The rows are appended in one call only after the cancel check, so a stopped copy never
      // reaches the stream.
      stream->AppendData(rgb.get(), size);
      break;
    }
  }
  dict.Add("ColorSpace", MakeName(colorSpace));
  dict.Add("BitsPerComponent", MakeInteger(8));
  return stream;
}

void PdfBuilder::AddBitmap(int32_t boxWidth, int32_t boxHeight, double x, double y, Bitmap& source,
                           double angle, double opacity, ImageParams& params,
                           ProgressRecord& progress) {
  RequirePage();
  // An empty bitmap or a compression code above Flate (6) is rejected before any object is
  // created.
  if (source.IsEmpty()) throw std::invalid_argument("PdfBuilder::AddBitmap: empty bitmap");
  if (params.PdfCompression > static_cast<uint8_t>(PdfCompression::Flate)) {
    throw std::invalid_argument("PdfBuilder::AddBitmap: unknown compression code");
  }

  // Formats other than these two are embedded as 24-bit colour.
  Bitmap converted;
  Bitmap* bitmap = &source;
  const PixelFormat format = source.GetPixelFormat();
  // Conversion works on a copy, so the caller's source bitmap keeps its format.
  if (format != PixelFormat::pf1g && format != PixelFormat::pf24RGB) {
    converted.Assign(source);
    if (!converted.SetPixelFormat(PixelFormat::pf24RGB)) {
      throw Error("The image's pixel format cannot be embedded.");
    }
    bitmap = &converted;
  }

  int32_t softMaskNumber = 0;
  const Bitmap* alpha = source.AlphaChannelIfAny();
  // The soft mask is stored first so its object number is known for the image's SMask entry;
  // bilevel sources get no mask.
  if (alpha && format != PixelFormat::pf1g) {
    auto mask = std::make_unique<PdfStreamObject>();
    PdfDictionaryObject& dict = mask->Dictionary();
    dict.Add("Type", MakeName("XObject"));
    dict.Add("Subtype", MakeName("Image"));
    dict.Add("ColorSpace", MakeName("DeviceGray"));
    dict.Add("BitsPerComponent", MakeInteger(8));
    dict.Add("Width", MakeInteger(alpha->Width()));
    dict.Add("Height", MakeInteger(alpha->Height()));
    // Only the lossless choice packs the mask; the others keep their bytes.
    if (params.PdfCompression == static_cast<uint8_t>(PdfCompression::Flate)) {
      EncodeFlate(*alpha, static_cast<size_t>(alpha->Width()), 1, 1, 8, *mask, progress, nullptr);
    } else {
      // Each mask row is Width bytes of 8-bit gray, written uncompressed.
      for (int r = 0; r < alpha->Height(); ++r) {
        mask->AppendData(alpha->Row(r), static_cast<size_t>(alpha->Width()));
      }
    }
    softMaskNumber = AddImageStream(std::move(mask));
  }

  // These values choose EncodeImage's branch, and they overwrite whatever the caller's params
  // held.
  if (bitmap->GetPixelFormat() == PixelFormat::pf1g) {
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
  } else {
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 3;
  }

  auto image = EncodeImage(*bitmap, params, progress);
  PdfDictionaryObject& dict = image->Dictionary();
  // Type and Subtype are put at the front so they come before the encoder's entries when written.
  dict.Insert(0, "Type", MakeName("XObject"));
  dict.Insert(1, "Subtype", MakeName("Image"));
  dict.Add("Width", MakeInteger(bitmap->Width()));
  dict.Add("Height", MakeInteger(bitmap->Height()));
  if (softMaskNumber != 0) dict.Add("SMask", MakeReference(softMaskNumber));
  PlaceImage(std::move(image), boxWidth, boxHeight, x, y, angle, opacity);
}

void PdfBuilder::PlaceImage(std::unique_ptr<PdfStreamObject> image, int32_t boxWidth,
                            int32_t boxHeight, double x, double y, double angle, double opacity) {
  PdfDictionaryObject& dict = image->Dictionary();
  // Both callers add integer Width and Height entries before calling, and they are read back here
  // without a check.
  const int width = static_cast<int>(static_cast<PdfIntegerObject*>(dict.Find("Width"))->Value());
  const int height = static_cast<int>(static_cast<PdfIntegerObject*>(dict.Find("Height"))->Value());
  // The index is taken before AddImageStream pushes the image, so it is the image's position in
  // m_images. A stored soft mask also occupies a position: the first image with a mask is named
  // lm1, with its mask at 0.
  const int32_t imageIndex = static_cast<int32_t>(m_images.size());
  const std::string name = "lm" + FormatInt(imageIndex);
  const int32_t imageNumber = AddImageStream(std::move(image));

  const Size2 box = ResolveTargetSize(boxWidth, boxHeight, width, height, false);
  const double w = box.Width;
  const double h = box.Height;
  const double flippedY = FlipY(y);

  std::string ops;
  pdfops::SaveState(ops);
  // The origin moves to the box centre, rotation turns about that point, the scale stretches the
  // unit image square to w by h, and the last translate centres that square on the origin. For x
  // 10, y 20, w 100, h 50 on a page 800 high, the centre is (60, 755).
  pdfops::Translate(ops, x + w / 2, flippedY - h / 2);
  pdfops::Rotate(ops, angle);
  pdfops::Scale(ops, w, h);
  pdfops::Translate(ops, -0.5, -0.5);
  pdfops::GraphicsState(ops, FillAlphaState(opacity));
  pdfops::DrawImage(ops, name);
  pdfops::RestoreState(ops);
  AppendToContent(m_currentPage, ops);

  // The name is recorded so the resources written at save time can map it to the object number.
  m_imageNames->Add(imageIndex, imageNumber);
}

void PdfBuilder::AddOriginalImage(int32_t boxWidth, int32_t boxHeight, double x, double y,
                                  const OriginalImage& original, double angle, double opacity) {
  OriginalImage copy = original;
  AddOriginalImage(boxWidth, boxHeight, x, y, std::move(copy), angle, opacity);
}

void PdfBuilder::AddOriginalImage(int32_t boxWidth, int32_t boxHeight, double x, double y,
                                  OriginalImage&& original, double angle, double opacity) {
  RequirePage();
  if (original.Width <= 0 || original.Height <= 0 || original.Data.empty())
    throw std::invalid_argument("PdfBuilder::AddOriginalImage: no image");
  // The data are moved into the stream, leaving original.Data moved-from.
  auto image = std::make_unique<PdfStreamObject>(std::move(original.Data));
  PdfDictionaryObject& dict = image->Dictionary();
  dict.Add("Type", MakeName("XObject"));
  dict.Add("Subtype", MakeName("Image"));
  // Four components mean CMYK, three mean RGB, and any other count is declared gray.
  const char* colorSpace = original.Components == 4   ? "DeviceCMYK"
                           : original.Components == 3 ? "DeviceRGB"
                                                      : "DeviceGray";
  switch (original.Type) {
    case OriginalImage::Kind::Jpeg:
      dict.Add("Filter", MakeName("DCTDecode"));
      break;
    case OriginalImage::Kind::Fax: {
      dict.Add("Filter", MakeName("CCITTFaxDecode"));
      auto parms = std::make_unique<PdfDictionaryObject>();
      parms->Add("K", MakeInteger(original.K));
      parms->Add("BlackIs1", std::make_unique<PdfBooleanObject>(original.BlackIs1));
      parms->Add("Columns", MakeInteger(original.Width));
      parms->Add("Rows", MakeInteger(original.Height));
      parms->Add("EndOfLine", std::make_unique<PdfBooleanObject>(original.EndOfLine));
      parms->Add("EncodedByteAlign", std::make_unique<PdfBooleanObject>(original.EncodedByteAlign));
      parms->Add("EndOfBlock", std::make_unique<PdfBooleanObject>(false));
      dict.Add("DecodeParms", std::move(parms));
      break;
    }
    case OriginalImage::Kind::Png:
      dict.Add("Filter", MakeName("FlateDecode"));
      dict.Add("DecodeParms", PredictorParms(kPngAnyPredictor, original.Components,
                                             original.BitsPerComponent, original.Width));
      break;
  }
  dict.Add("ColorSpace", MakeName(colorSpace));
  dict.Add("BitsPerComponent", MakeInteger(original.BitsPerComponent));
  if (original.InvertedCmyk) {
    // The array 1 0 repeated four times reverses each CMYK component, for data stored inverted.
    auto decode = std::make_unique<PdfArrayObject>();
    for (int i = 0; i < 4; ++i) {
      decode->Add(MakeInteger(1));
      decode->Add(MakeInteger(0));
    }
    dict.Add("Decode", std::move(decode));
  }
  dict.Add("Width", MakeInteger(original.Width));
  dict.Add("Height", MakeInteger(original.Height));
  PlaceImage(std::move(image), boxWidth, boxHeight, x, y, angle, opacity);
}

void PdfBuilder::AddImage(int32_t boxWidth, int32_t boxHeight, double x, double y, Bitmap& bitmap,
                          double angle, double opacity, uint8_t compression) {
  // Default params apart from the compression code, with the builder's cancel connected so the
  // encoders can stop.
  ImageParams params;
  params.PdfCompression = compression;
  ProgressRecord progress;
  progress.Cancel = m_cancel;
  AddBitmap(boxWidth, boxHeight, x, y, bitmap, angle, opacity, params, progress);
}

int32_t PdfBuilder::AddPageWithBitmap(Bitmap& bitmap, ImageParams& params,
                                      ProgressRecord& progress) {
  const int32_t margin = params.PdfMargin;
  int32_t pageWidth = params.PdfPaperWidth;
  int32_t pageHeight = params.PdfPaperHeight;
  // If either paper dimension is below 1, the page is the bitmap plus a margin on each side: a 600
  // by 400 bitmap with margin 20 gives 640 by 440.
  if (pageWidth < 1 || pageHeight < 1) {
    pageWidth = bitmap.Width() + 2 * margin;
    pageHeight = bitmap.Height() + 2 * margin;
  }
  const int32_t page = AddPage(pageWidth, pageHeight);
  // An empty bitmap has nothing to draw; the page stays blank.
  if (bitmap.IsEmpty()) return page;
  // The image keeps its aspect ratio inside the margins: a 2000 by 500 bitmap on 1000 by 1000
  // paper with no margin gives scale 0.5 and a box of 1000 by 250, which never drops below 1 by 1.
  const double scale = std::min(static_cast<double>(pageWidth - 2 * margin) / bitmap.Width(),
                                static_cast<double>(pageHeight - 2 * margin) / bitmap.Height());
  const int32_t boxWidth = std::max(1, static_cast<int32_t>(bitmap.Width() * scale));
  const int32_t boxHeight = std::max(1, static_cast<int32_t>(bitmap.Height() * scale));
  // The box is placed at the margin from the top-left, since AddBitmap flips y against the page
  // height.
  AddBitmap(boxWidth, boxHeight, margin, margin, bitmap, 0, 1, params, progress);
  return page;
}

}  // namespace pictavo

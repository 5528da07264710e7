#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "imaging/bitmap.h"
#include "pdf/pdf_objects.h"

namespace pictavo {

struct ImageParams;
struct OriginalImage;
struct ProgressRecord;
class PdfOutput;

// A local date and time; all zero means "now". A UTC time is written so.
struct PdfDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  bool Utc = false;

  bool IsZero() const { return !Year && !Month && !Day && !Hour && !Minute && !Second; }
  static PdfDate Now();
};

// Colours are 0x00BBGGRR; the top bit names a system colour (low byte = index).
constexpr uint32_t kPdfNoColor = 0x1FFFFFFF;

// A font as a caller describes it; mapped onto the standard fonts.
struct PdfFont {
  std::string Name;  // face name, e.g. "Times New Roman"
  bool Bold = false;
  bool Italic = false;
  uint32_t Color = 0;
};

struct PdfPoint {
  double x = 0;
  double y = 0;
};
struct PdfIntPoint {
  int32_t x = 0;
  int32_t y = 0;
};
inline bool operator==(const PdfIntPoint& a, const PdfIntPoint& b) {
  return a.x == b.x && a.y == b.y;
}

extern const std::array<const char*, 14> StandardFontNames;

// A PDF 1.4 document under construction: pages, images, text and drawings
// added in order, then saved once. Positions are in points, top-down.
// Every drawing call needs a page; calling one without throws logic_error.
class PdfBuilder {
 public:
  PdfBuilder();
  ~PdfBuilder();
  PdfBuilder(const PdfBuilder&) = delete;
  PdfBuilder& operator=(const PdfBuilder&) = delete;

  // Folder for the image scratch file; empty means the system's.
  void SetTempDirectory(const std::string& directory) { m_tempDirectory = directory; }
  const std::string& TempDirectory() const { return m_tempDirectory; }
  // Creates the one scratch file that holds every image's data until the
  // save, so that an unusable folder shows before any work is done; the
  // first image creates it otherwise. Throws TempFileError.
  void OpenScratchFile();

  // Test-only: a fixed /ID (32 lowercase hex digits) and the date used for
  // "now", so golden files do not change from run to run.
  void SetDeterministicForTests(const std::string& id, const PdfDate& now);
  // Reproducible output: date stands for "now" and the /ID is the MD5 of
  // every byte before the trailer, so equal documents give equal files.
  void SetReproducible(const PdfDate& date);

  int32_t RegisterObject(PdfObject& object);
  int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
  int32_t CurrentPage() const { return m_currentPage; }

  void SetDocumentInfo(const std::string& title, const std::string& author,
                       const std::string& subject, const std::string& keywords,
                       const std::string& creator, const std::string& producer,
                       const PdfDate& creationDate);
  // Writes the whole file to out, which must be at its start. Once only.
  void SaveToStream(PdfOutput& out, const std::string& title, const std::string& author,
                    const std::string& subject, const std::string& keywords,
                    const std::string& creator, const std::string& producer,
                    const PdfDate& creationDate);
  // Creates (or replaces) fileName and saves into it. Every write, the flush
  // and the close are checked; any failure throws FileError.
  void SaveToFile(const std::string& fileName, const std::string& title, const std::string& author,
                  const std::string& subject, const std::string& keywords,
                  const std::string& creator, const std::string& producer,
                  const PdfDate& creationDate);

  // Pages and images.
  int32_t AddPage(int32_t width, int32_t height);
  void AppendToContent(int32_t pageIndex, const std::string& text);
  double FlipY(double y) const;
  void AddImage(int32_t boxWidth, int32_t boxHeight, double x, double y, Bitmap& bitmap,
                double angle, double opacity, uint8_t compression);
  void AddBitmap(int32_t boxWidth, int32_t boxHeight, double x, double y, Bitmap& bitmap,
                 double angle, double opacity, ImageParams& params, ProgressRecord& progress);
  // Embeds the image's data as they stand, drawn like AddBitmap draws.
  void AddOriginalImage(int32_t boxWidth, int32_t boxHeight, double x, double y,
                        const OriginalImage& image, double angle, double opacity);
  // The same, taking the data over instead of copying them.
  void AddOriginalImage(int32_t boxWidth, int32_t boxHeight, double x, double y,
                        OriginalImage&& image, double angle, double opacity);
  int32_t AddPageWithBitmap(Bitmap& bitmap, ImageParams& params, ProgressRecord& progress);
  // The cancel token AddImage hands to the encoders; once it is set they stop
  // between rows and AddImage throws OperationCancelled.
  void SetCancelToken(CancelToken cancel) { m_cancel = cancel; }
  std::string FillAlphaState(double opacity);
  std::string StrokeAlphaState(double opacity);

  // Text and drawing. Text is UTF-8; it is set in WinAnsiEncoding.
  void AddText(const std::string& text, const std::string& fontName, double x, double y,
               double size, double angle, uint32_t fillColor, double fillOpacity,
               uint32_t strokeColor, double strokeOpacity, uint8_t renderMode, double lineWidth);
  void AddTextWithFont(const std::string& text, const PdfFont& font, double x, double y,
                       double size, double angle, double opacity);
  void AddTextBox(const Rect& box, const std::string& text, double fontSize, const PdfFont& font,
                  double angle, double opacity);
  void AddPolyline(const std::vector<PdfPoint>& points, uint32_t strokeColor, double lineWidth,
                   double strokeOpacity, uint8_t lineCap, bool filled, uint32_t fillColor,
                   double fillOpacity);
  void AddPolyline(const PdfIntPoint* points, size_t count, uint32_t strokeColor, double lineWidth,
                   double strokeOpacity, uint8_t lineCap, bool filled, uint32_t fillColor,
                   double fillOpacity);
  void AddEllipse(uint32_t strokeColor, bool filled, double x1, double y1, double x2, double y2,
                  double lineWidth, double strokeOpacity, uint32_t fillColor, double fillOpacity);
  // Kind 0 is the ellipse; the others come from GenerateShapeOutline.
  // Returns false when the shape cannot be made or drawn.
  bool AddShape(uint8_t kind, int32_t extra, double x1, double y1, double x2, double y2,
                uint32_t strokeColor, double lineWidth, double strokeOpacity, bool filled,
                uint32_t fillColor, double fillOpacity);

  // Font resource index for a name (see AddText); registers standard fonts.
  int32_t FontIndex(const std::string& fontName);
  const std::vector<std::string>& Fonts() const { return m_fonts; }

 private:
  void RequireFilling() const;
  void RequirePage() const;
  void BuildPageTree();
  void WriteHeader(PdfOutput& out);
  void WriteObjects(PdfOutput& out);
  void WriteTrailer(PdfOutput& out);
  std::string NewId() const;
  PdfDictionaryObject& ResourceDictionary(const char* key);
  std::string AlphaState(double opacity, bool stroke);
  // Registers a finished image stream and moves it whole to the scratch
  // file; returns its object number.
  int32_t AddImageStream(std::unique_ptr<PdfStreamObject> stream);
  // Puts object in the place of the registered object of the same number.
  void ReplaceObject(std::unique_ptr<PdfObject>& slot, std::unique_ptr<PdfObject> object);
  // Moves a page's content to the scratch file, or back into memory.
  void SpoolContent(size_t pageIndex);
  PdfStreamObject& ContentInMemory(size_t pageIndex);
  // Registers the image under the next name and draws it into the box.
  void PlaceImage(std::unique_ptr<PdfStreamObject> image, int32_t boxWidth, int32_t boxHeight,
                  double x, double y, double angle, double opacity);
  std::unique_ptr<PdfStreamObject> EncodeImage(Bitmap& bitmap, ImageParams& params,
                                               ProgressRecord& progress);

  std::vector<PdfObject*> m_objects;  // registry, not owning
  // Declared before the streams that point into it, so it outlives them.
  std::unique_ptr<TempFile> m_scratch;
  std::vector<std::unique_ptr<PdfPageObject>> m_pages;
  // Image streams; spooled ones stand in the scratch file.
  std::vector<std::unique_ptr<PdfObject>> m_images;
  // Content streams; those of earlier pages stand in the scratch file.
  std::vector<std::unique_ptr<PdfObject>> m_contents;
  std::unique_ptr<PdfDictionaryObject> m_resources;
  PdfImageNamesObject* m_imageNames = nullptr;  // owned by m_resources
  std::unique_ptr<PdfDictionaryObject> m_catalog;
  std::vector<std::string> m_fonts;
  std::unique_ptr<PdfDictionaryObject> m_info;
  std::array<bool, 256> m_strokeAlpha{};
  std::array<bool, 256> m_fillAlpha{};
  struct PageSize {
    double width;
    double height;
  };
  std::vector<PageSize> m_pageSizes;
  CancelToken m_cancel;
  int32_t m_currentPage = -1;

  std::unique_ptr<PdfDictionaryObject> m_pagesDictionary;  // during saving only
  bool m_saved = false;
  std::string m_tempDirectory;
  std::string m_fixedId;  // test-only, or the content digest once known
  bool m_idFromContent = false;
  PdfDate m_fixedNow;  // test-only
};

}  // namespace pictavo

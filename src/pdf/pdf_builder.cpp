/*
 * Assembles a PDF 1.4 file from the registered objects and writes it once. The constructor
 * registers the catalog, shared resources and info dictionary as objects 1, 2 and 3, and pages,
 * contents and images follow in the order they are added. A save fills the info dictionary, then
 * builds the page tree as the last object. It then writes the header and every object in registry
 * order, recording each start offset. Last comes the xref table and trailer, which use those
 * offsets. When reproducible output is asked for, the header and objects pass through an MD5
 * digest that becomes the /ID.
 */
#include "pdf/pdf_builder.h"

#include <ctime>
#include <random>
#include <stdexcept>

#include "base/error.h"
#include "base/md5.h"
#include "pdf/pdf_number_format.h"
#include "pdf/pdf_output.h"

namespace pictavo {

namespace {

// Pads to at least two characters, so 7 gives "07" and 12 stays "12".
std::string TwoDigits(int value) {
  std::string text = FormatInt(value);
  return text.size() < 2 ? "0" + text : text;
}

// Builds the PDF date form D:YYYYMMDDHHmmSS, with a trailing Z only for UTC. The year is
// zero-padded to four digits; the other fields use TwoDigits.
std::string FormatPdfDate(const PdfDate& date) {
  std::string year = FormatInt(date.Year);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return "D:" + year + TwoDigits(date.Month) + TwoDigits(date.Day) + TwoDigits(date.Hour) +
         TwoDigits(date.Minute) + TwoDigits(date.Second) + (date.Utc ? "Z" : "");
}

// Passes every byte on and keeps their digest.
class DigestingOutput final : public PdfOutput {
 public:
  // Holds a reference only, so the wrapped output must outlive this object.
  explicit DigestingOutput(PdfOutput& out) : m_out(out) {}
  void Write(const void* data, size_t count) override {
    m_out.Write(data, count);
    m_digest.Update(data, count);
  }
  using PdfOutput::Write;
  // Reports the wrapped output's position, so offsets recorded through the digest are true file
  // offsets.
  int64_t Position() const override { return m_out.Position(); }
  std::string FinishHex() { return m_digest.FinishHex(); }

 private:
  PdfOutput& m_out;
  Md5 m_digest;
};

// Gives the fixed ten-digit offset field of an xref entry, so offset 1234 becomes "0000001234".
std::string PadOffset(int64_t offset) {
  // Ten digits reach 9,999,999,999; further is beyond what an xref entry holds.
  if (offset < 0 || offset > 9999999999LL) {
    throw FileError("The PDF file is too large for its cross-reference table.");
  }
  std::string text = FormatInt(offset);
  return std::string(10 - text.size(), '0') + text;
}

}  // namespace

// Converts through localtime_r, adding 1900 to the year and 1 to the zero-based month. Utc stays
// false, so no Z is written.
PdfDate PdfDate::Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return PdfDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                 local.tm_hour,        local.tm_min,     local.tm_sec};
}

// Registration order is fixed: catalog, resources, info. That makes them objects 1, 2 and 3, and
// the trailer's "/Root 1 0 R" depends on the catalog coming first.
PdfBuilder::PdfBuilder() {
  m_catalog = std::make_unique<PdfDictionaryObject>();
  m_catalog->Add("Type", MakeName("Catalog"));
  RegisterObject(*m_catalog);

  m_resources = std::make_unique<PdfDictionaryObject>();
  auto procSet = std::make_unique<PdfArrayObject>();
  procSet->Add(MakeName("PDF"));
  procSet->Add(MakeName("ImageB"));
  m_resources->Add("ProcSet", std::move(procSet));
  auto imageNames = std::make_unique<PdfImageNamesObject>();
  // Kept as a raw pointer; the XObject entry of m_resources owns it.
  m_imageNames = imageNames.get();
  m_resources->Add("XObject", std::move(imageNames));
  m_resources->Add("Font", std::make_unique<PdfDictionaryObject>());
  m_resources->Add("ExtGState", std::make_unique<PdfDictionaryObject>());
  // Shared lets containers refer to this dictionary without taking ownership, so m_resources keeps
  // it alive.
  m_resources->Shared = true;
  RegisterObject(*m_resources);

  m_info = std::make_unique<PdfDictionaryObject>();
  RegisterObject(*m_info);
}

PdfBuilder::~PdfBuilder() {
  m_info.reset();
  while (!m_pages.empty()) m_pages.pop_back();
  m_resources.reset();
  while (!m_contents.empty()) m_contents.pop_back();
  while (!m_images.empty()) m_images.pop_back();
  m_catalog.reset();
  // Released last because spooled streams still read from the scratch file.
  m_scratch.reset();
}

void PdfBuilder::OpenScratchFile() {
  // Creates the file only once; later calls, and images, reuse it.
  if (!m_scratch) m_scratch = std::make_unique<TempFile>(m_tempDirectory);
}

void PdfBuilder::SetDeterministicForTests(const std::string& id, const PdfDate& now) {
  m_fixedId = id;
  m_fixedNow = now;
}

void PdfBuilder::SetReproducible(const PdfDate& date) {
  m_fixedNow = date;
  // Only applies when no test /ID is set; SaveToStream checks m_fixedId first.
  m_idFromContent = true;
}

// Numbers start at 1 and equal the position in m_objects. WriteObjects and the xref table both
// rely on that order matching the numbers.
int32_t PdfBuilder::RegisterObject(PdfObject& object) {
  m_objects.push_back(&object);
  object.Number = static_cast<int32_t>(m_objects.size());
  return object.Number;
}

void PdfBuilder::RequireFilling() const {
  // m_saved is set by SaveToStream, so any filling call after a save throws.
  if (m_saved) throw std::logic_error("PdfBuilder used after saving");
}

void PdfBuilder::SetDocumentInfo(const std::string& title, const std::string& author,
                                 const std::string& subject, const std::string& keywords,
                                 const std::string& creator, const std::string& producer,
                                 const PdfDate& creationDate) {
  RequireFilling();
  const std::pair<const char*, const std::string*> fields[] = {
      {"Title", &title},       {"Author", &author},   {"Subject", &subject},
      {"Keywords", &keywords}, {"Creator", &creator}, {"Producer", &producer}};
  for (const auto& [key, value] : fields) {
    // Empty fields get no entry at all.
    if (!value->empty()) m_info->Add(key, std::make_unique<PdfStringObject>(*value));
  }
  PdfDate date = creationDate;
  // A zero creationDate falls back to the fixed date when one is set, and otherwise to the current
  // local time.
  if (date.IsZero()) date = m_fixedNow.IsZero() ? PdfDate::Now() : m_fixedNow;
  m_info->Add("CreationDate", std::make_unique<PdfStringObject>(FormatPdfDate(date)));
}

void PdfBuilder::BuildPageTree() {
  m_pagesDictionary = std::make_unique<PdfDictionaryObject>();
  // Registered last, after every page, so SaveToStream can drop it again with pop_back.
  const int32_t pagesNumber = RegisterObject(*m_pagesDictionary);
  m_pagesDictionary->Add("Type", MakeName("Pages"));
  auto kids = std::make_unique<PdfArrayObject>();
  for (auto& page : m_pages) {
    kids->Add(MakeReference(page->Number));
    page->SetParent(pagesNumber);
  }
  m_pagesDictionary->Add("Kids", std::move(kids));
  m_pagesDictionary->Add("Count", MakeInteger(PageCount()));
  m_catalog->Add("Pages", MakeReference(pagesNumber));
}

void PdfBuilder::WriteHeader(PdfOutput& out) {
  out.Write("%PDF-1.4\n");
  // Binary bytes in a comment tell transfer tools the file is not text.
  static const unsigned char kBinaryComment[] = {'%', 0xC8, 0xD2, 0xF0, 0xFE, '\n'};
  out.Write(kBinaryComment, sizeof kBinaryComment);
}

// Objects are written in registry order so the xref entries line up with the object numbers.
void PdfBuilder::WriteObjects(PdfOutput& out) {
  for (PdfObject* object : m_objects) {
    const int64_t position = out.Position();
    out.Write(FormatInt(object->Number) + " 0 obj\n");
    object->WriteToStream(out);
    out.Write("\nendobj\n");
    // Assigned after WriteToStream, which records the body start. This overrides it with the start
    // of the "N 0 obj" line that the xref entry must point to.
    object->Position = position;
  }
}

std::string PdfBuilder::NewId() const {
  // A fixed ID (test value or content digest) is used as is, wrapped in angle brackets.
  if (!m_fixedId.empty()) return "<" + m_fixedId + ">";
  static const char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string id = "<";
  for (int i = 0; i < 4; ++i) {
    uint32_t word = random();
    // Takes the eight nibbles of each word from high to low, so four words give 32 hex digits.
    for (int shift = 28; shift >= 0; shift -= 4) id += kHex[(word >> shift) & 15];
  }
  return id + ">";
}

void PdfBuilder::WriteTrailer(PdfOutput& out) {
  const int64_t xrefOffset = out.Position();
  // One more than the object count, for the free entry 0 written first.
  const std::string size = FormatInt(static_cast<int64_t>(m_objects.size()) + 1);
  std::string text = "xref\n0 " + size + "\n0000000000 65535 f \n";
  // Each entry is 20 bytes: ten-digit offset, space, five-digit generation, space, "n", space,
  // newline.
  for (PdfObject* object : m_objects) text += PadOffset(object->Position) + " 00000 n \n";
  const std::string id = NewId();
  text += "trailer\n<< /Size " + size + "\n/Root 1 0 R\n/Info " + FormatInt(m_info->Number) +
          " 0 R\n/ID [" + id + " " + id + "]>>\nstartxref\n" + FormatInt(xrefOffset) + "\n%%EOF\n";
  out.Write(text);
}

void PdfBuilder::SaveToStream(PdfOutput& out, const std::string& title, const std::string& author,
                              const std::string& subject, const std::string& keywords,
                              const std::string& creator, const std::string& producer,
                              const PdfDate& creationDate) {
  RequireFilling();
  SetDocumentInfo(title, author, subject, keywords, creator, producer, creationDate);
  // Set after SetDocumentInfo (which calls RequireFilling itself) and before any writing. A failed
  // write still leaves the builder saved.
  m_saved = true;
  BuildPageTree();
  if (m_idFromContent && m_fixedId.empty()) {
    DigestingOutput digesting(out);
    WriteHeader(digesting);
    WriteObjects(digesting);
    // The digest covers header and objects only; the trailer that holds the ID goes straight to
    // out.
    m_fixedId = digesting.FinishHex();
  } else {
    WriteHeader(out);
    WriteObjects(out);
  }
  WriteTrailer(out);
  // Pages stay registered but the dictionary goes; the builder is finished.
  m_objects.pop_back();
  m_pagesDictionary.reset();
}

void PdfBuilder::SaveToFile(const std::string& fileName, const std::string& title,
                            const std::string& author, const std::string& subject,
                            const std::string& keywords, const std::string& creator,
                            const std::string& producer, const PdfDate& creationDate) {
  // Checked before the file is opened, so a second save does not create or truncate fileName.
  RequireFilling();
  PdfFileOutput file(fileName);
  SaveToStream(file, title, author, subject, keywords, creator, producer, creationDate);
  file.Close();
}

}  // namespace pictavo

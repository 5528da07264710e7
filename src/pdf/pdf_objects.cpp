/*
 * Serializes PDF object kinds into a PdfOutput and holds the containers that own them. PdfSlot
 * decides ownership per entry: objects marked Shared are only referred to, and all others are
 * deleted by the slot. A stream's data can be kept in memory, moved into a temporary or shared
 * spool file, or written whole into a spool as a ready-made PdfSpooledObject. WriteHead rewrites
 * the Length entry to the real data size every time a stream is written.
 */
#include "pdf/pdf_objects.h"

#include <stdexcept>

#include "pdf/pdf_number_format.h"
#include "pdf/pdf_output.h"
#include "pdf/pdf_text_encoding.h"

namespace pictavo {

void PdfObject::WriteToStream(PdfOutput& out) {
  // Records where the body starts; the builder overwrites this for top-level objects with the
  // start of their "obj" line.
  Position = out.Position();
  WriteBody(out);
}

void PdfRefObject::WriteBody(PdfOutput& out) {
  out.Write(FormatInt(m_number) + " " + FormatInt(m_generation) + " R");
}

void PdfIntegerObject::WriteBody(PdfOutput& out) { out.Write(FormatInt(m_value)); }

void PdfRealObject::WriteBody(PdfOutput& out) { out.Write(FormatReal(m_value)); }

void PdfBooleanObject::WriteBody(PdfOutput& out) { out.Write(m_value ? "true" : "false"); }

void PdfStringObject::WriteBody(PdfOutput& out) {
  // ASCII text is written as is; anything else becomes UTF-16BE with a byte-order mark, escaped
  // inside parentheses.
  const std::string bytes = IsAscii(m_text) ? m_text : Utf8ToUtf16BeWithBom(m_text);
  out.Write("(" + EscapeString(bytes) + ")");
}

void PdfNameObject::WriteBody(PdfOutput& out) { out.Write("/" + EscapeName(m_name)); }

PdfSlot::PdfSlot(PdfObjectPtr object) {
  // Ownership is released from the pointer either way. A Shared object is then owned by no slot
  // and must be kept alive elsewhere for as long as the slot exists.
  if (!object) throw std::logic_error("null PDF object added to a container");
  m_owned = !object->Shared;
  m_object = object.release();
}

PdfSlot::PdfSlot(PdfObject& shared) : m_object(&shared) {
  if (!shared.Shared) throw std::logic_error("only Shared objects may be held without ownership");
}

PdfSlot::PdfSlot(PdfSlot&& other) noexcept : m_object(other.m_object), m_owned(other.m_owned) {
  other.m_object = nullptr;
  other.m_owned = false;
}

PdfSlot& PdfSlot::operator=(PdfSlot&& other) noexcept {
  if (this != &other) {
    // Frees any owned object currently held before taking over the other slot's object.
    Reset();
    m_object = other.m_object;
    m_owned = other.m_owned;
    other.m_object = nullptr;
    other.m_owned = false;
  }
  return *this;
}

void PdfSlot::Reset() {
  // Only owned objects are deleted; Shared ones are left alone.
  if (m_owned) delete m_object;
  m_object = nullptr;
  m_owned = false;
}

PdfArrayObject::~PdfArrayObject() {
  while (!m_items.empty()) m_items.pop_back();
}

void PdfArrayObject::Add(PdfObjectPtr object) { m_items.emplace_back(std::move(object)); }

void PdfArrayObject::WriteBody(PdfOutput& out) {
  out.Write("[");
  // Each item is followed by a space, so two integers give "[1 2 ]".
  for (auto& item : m_items) {
    item.Get()->WriteToStream(out);
    out.Write(" ");
  }
  out.Write("]");
}

PdfDictionaryObject::~PdfDictionaryObject() {
  while (!m_entries.empty()) m_entries.pop_back();
}

// Keys are not checked for duplicates; IndexOf and Find see only the first entry with a key.
void PdfDictionaryObject::Add(const std::string& key, PdfObjectPtr value) {
  m_entries.push_back(Entry{key, PdfSlot(std::move(value))});
}

void PdfDictionaryObject::Insert(size_t index, const std::string& key, PdfObjectPtr value) {
  // An index equal to the size appends; anything larger throws.
  if (index > m_entries.size()) throw std::out_of_range("PdfDictionaryObject::Insert");
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(index),
                   Entry{key, PdfSlot(std::move(value))});
}

int PdfDictionaryObject::IndexOf(const std::string& key) const {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

void PdfDictionaryObject::ReplaceAt(size_t index, PdfObjectPtr value) {
  m_entries.at(index).value = PdfSlot(std::move(value));
}

PdfObject* PdfDictionaryObject::Find(const std::string& key) const {
  int index = IndexOf(key);
  return index < 0 ? nullptr : m_entries[static_cast<size_t>(index)].value.Get();
}

void PdfDictionaryObject::WriteBody(PdfOutput& out) {
  out.Write("<< ");
  for (auto& entry : m_entries) {
    // Keys are written without escaping, one entry per line.
    out.Write("/" + entry.key + " ");
    entry.value.Get()->WriteToStream(out);
    out.Write("\n");
  }
  out.Write(">>");
}

PdfStreamObject::PdfStreamObject() : m_dictionary(std::make_unique<PdfDictionaryObject>()) {
  // A placeholder; WriteHead replaces it with the real length on every write.
  m_dictionary->Add("Length", MakeInteger(0));
}

PdfStreamObject::PdfStreamObject(const void* data, size_t count) : PdfStreamObject() {
  AppendData(data, count);
}

PdfStreamObject::PdfStreamObject(std::vector<uint8_t>&& data) : PdfStreamObject() {
  m_data = std::move(data);
}

void PdfStreamObject::AppendData(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_data.insert(m_data.end(), p, p + count);
}

void PdfStreamObject::MoveToTempFile(const std::string& directory) {
  if (m_stored) throw std::logic_error("stream data already moved to a temporary file");
  // Each call makes its own temporary file. The stream takes ownership only after MoveToSpool
  // succeeds, so a failed spool leaves no file behind.
  auto file = std::make_unique<TempFile>(directory);
  MoveToSpool(*file);
  m_tempFile = std::move(file);
}

void PdfStreamObject::MoveToSpool(TempFile& spool) {
  if (m_stored) throw std::logic_error("stream data already moved to a temporary file");
  // The data's offset is the spool size before appending, so several streams can share one spool.
  const int64_t offset = spool.Size();
  spool.Append(m_data.data(), m_data.size());
  m_stored = &spool;
  m_storedOffset = offset;
  m_storedLength = static_cast<int64_t>(m_data.size());
  // Swapping with an empty vector frees the capacity as well, which clear would keep.
  std::vector<uint8_t>().swap(m_data);
}

// Writes the stream's whole body, from the dictionary through "\nendstream", into the spool, and
// returns an object that replays it. The "N 0 obj" line is not included; WriteObjects adds it.
std::unique_ptr<PdfSpooledObject> PdfStreamObject::SpoolWhole(TempFile& spool) {
  if (m_stored) throw std::logic_error("stream data already moved to a temporary file");
  PdfMemoryOutput head;
  WriteHead(head, static_cast<int64_t>(m_data.size()));
  static const char kTail[] = "\nendstream";
  const int64_t start = spool.Size();
  const int64_t dataOffset = start + static_cast<int64_t>(head.Bytes().size());
  const int64_t dataLength = static_cast<int64_t>(m_data.size());
  try {
    if (m_data.size() < 65536) {
      // Small bodies (page contents) in one write.
      std::vector<uint8_t> body = head.Bytes();
      body.insert(body.end(), m_data.begin(), m_data.end());
      // 10 is the length of kTail without its terminating zero.
      body.insert(body.end(), kTail, kTail + 10);
      spool.Append(body.data(), body.size());
    } else {
      spool.Append(head.Bytes().data(), head.Bytes().size());
      spool.Append(m_data.data(), m_data.size());
      spool.Append(kTail, 10);
    }
  } catch (...) {
    // Removes anything partly written, so the spool holds only complete bodies. Since the
    // in-memory data is freed only after success, the stream can still be written normally.
    spool.DiscardFrom(start);
    throw;
  }
  std::vector<uint8_t>().swap(m_data);
  // The object records both the whole body range and the data range within it.
  return std::make_unique<PdfSpooledObject>(spool, start, spool.Size() - start, dataOffset,
                                            dataLength);
}

std::vector<uint8_t> PdfSpooledObject::ReadData() const {
  PdfMemoryOutput data;
  // Copies only the data range back into memory, without the dictionary or the stream keywords.
  m_file.CopyRangeTo(data, m_dataOffset, m_dataLength);
  return data.Bytes();
}

void PdfStreamObject::WriteHead(PdfOutput& out, int64_t length) {
  int index = m_dictionary->IndexOf("Length");
  if (index < 0) throw std::logic_error("stream dictionary without Length");
  // The length is passed in because spooled data no longer sits in m_data.
  m_dictionary->ReplaceAt(static_cast<size_t>(index), MakeInteger(length));
  m_dictionary->WriteToStream(out);
  out.Write("\nstream\n");
}

void PdfImageNamesObject::WriteBody(PdfOutput& out) {
  std::string text = "<< ";
  // Each image is written as /lm plus its index, pointing to its object number.
  for (const Name& name : m_names)
    text += "/lm" + FormatInt(name.index) + " " + FormatInt(name.number) + " 0 R\n";
  out.Write(text + ">>");
}

void PdfPageObject::WriteBody(PdfOutput& out) {
  std::string text = "<< /Type /Page\n/Resources " + FormatInt(m_resources) +
                     " 0 R\n/MediaBox [0 0 " + FormatInt(m_width) + " " + FormatInt(m_height) +
                     " ]\n/Contents " + FormatInt(m_contents) + " 0 R\n";
  // The parent is left out while it is 0, which is the case until BuildPageTree sets it.
  if (m_parent != 0) text += "/Parent " + FormatInt(m_parent) + " 0 R\n";
  out.Write(text + ">>");
}

void PdfStreamObject::WriteBody(PdfOutput& out) {
  // Spooled data gives the stored length; otherwise the length is the in-memory size.
  WriteHead(out, m_stored ? m_storedLength : static_cast<int64_t>(m_data.size()));
  if (m_stored) {
    m_stored->CopyRangeTo(out, m_storedOffset, m_storedLength);
  } else {
    out.Write(m_data.data(), m_data.size());
  }
  out.Write("\nendstream");
}

}  // namespace pictavo

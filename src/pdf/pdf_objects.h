#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/temp_file.h"

namespace pictavo {

class PdfOutput;

// Base of the PDF object model. WriteToStream writes the body only; the
// builder adds the "N 0 obj" wrapper for registered objects.
class PdfObject {
 public:
  PdfObject() = default;
  virtual ~PdfObject() = default;
  PdfObject(const PdfObject&) = delete;
  PdfObject& operator=(const PdfObject&) = delete;

  // Records the output position in Position, then writes the body.
  void WriteToStream(PdfOutput& out);

  int32_t Number = 0;    // 0 for a direct object
  int64_t Position = 0;  // offset last written at
  bool Shared = false;   // containers holding it do not free it

 protected:
  virtual void WriteBody(PdfOutput& out) = 0;
};

using PdfObjectPtr = std::unique_ptr<PdfObject>;

class PdfRefObject final : public PdfObject {
 public:
  PdfRefObject(int32_t number, int32_t generation) : m_number(number), m_generation(generation) {}
  int32_t ReferencedNumber() const { return m_number; }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  int32_t m_number;
  int32_t m_generation;
};

// 64-bit so the Length of a stream over 2 GiB is still right.
class PdfIntegerObject final : public PdfObject {
 public:
  explicit PdfIntegerObject(int64_t value) : m_value(value) {}
  int64_t Value() const { return m_value; }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  int64_t m_value;
};

class PdfRealObject final : public PdfObject {
 public:
  explicit PdfRealObject(double value) : m_value(value) {}
  double Value() const { return m_value; }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  double m_value;
};

class PdfBooleanObject final : public PdfObject {
 public:
  explicit PdfBooleanObject(bool value) : m_value(value) {}

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  bool m_value;
};

// Text is UTF-8. Pure ASCII is written as it stands; anything else as
// UTF-16BE with the byte-order mark, both escaped inside the parentheses.
class PdfStringObject final : public PdfObject {
 public:
  explicit PdfStringObject(std::string text) : m_text(std::move(text)) {}
  const std::string& Text() const { return m_text; }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  std::string m_text;
};

class PdfNameObject final : public PdfObject {
 public:
  explicit PdfNameObject(std::string name) : m_name(std::move(name)) {}
  const std::string& Name() const { return m_name; }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  std::string m_name;
};

// One element or value of a container: owned unless the object is Shared.
class PdfSlot {
 public:
  PdfSlot() = default;
  explicit PdfSlot(PdfObjectPtr object);
  // A Shared object that somebody else owns.
  explicit PdfSlot(PdfObject& shared);
  PdfSlot(PdfSlot&& other) noexcept;
  PdfSlot& operator=(PdfSlot&& other) noexcept;
  ~PdfSlot() { Reset(); }
  PdfObject* Get() const { return m_object; }
  void Reset();

 private:
  PdfObject* m_object = nullptr;
  bool m_owned = false;
};

class PdfArrayObject final : public PdfObject {
 public:
  PdfArrayObject() = default;
  ~PdfArrayObject() override;
  // Takes ownership unless the object is Shared (then it must outlive us).
  void Add(PdfObjectPtr object);
  void AddShared(PdfObject& shared) { m_items.emplace_back(shared); }
  size_t Count() const { return m_items.size(); }
  PdfObject* Item(size_t index) const { return m_items.at(index).Get(); }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  std::vector<PdfSlot> m_items;
};

class PdfDictionaryObject final : public PdfObject {
 public:
  PdfDictionaryObject() = default;
  ~PdfDictionaryObject() override;
  // Insertion order is kept; duplicate keys are not rejected.
  void Add(const std::string& key, PdfObjectPtr value);
  void AddShared(const std::string& key, PdfObject& shared) {
    m_entries.push_back(Entry{key, PdfSlot(shared)});
  }
  void Insert(size_t index, const std::string& key, PdfObjectPtr value);
  // Index of the first entry with key, or -1.
  int IndexOf(const std::string& key) const;
  PdfObject* ValueAt(size_t index) const { return m_entries.at(index).value.Get(); }
  const std::string& KeyAt(size_t index) const { return m_entries.at(index).key; }
  // Frees the old value (unless Shared) and puts value in its place.
  void ReplaceAt(size_t index, PdfObjectPtr value);
  // The value of the first entry with key, or null.
  PdfObject* Find(const std::string& key) const;
  size_t Count() const { return m_entries.size(); }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  struct Entry {
    std::string key;
    PdfSlot value;
  };
  std::vector<Entry> m_entries;
};

// A finished object whose whole body waits in a scratch file.
class PdfSpooledObject final : public PdfObject {
 public:
  // The body is length bytes at offset; a stream's data are dataLength bytes
  // at dataOffset within it.
  PdfSpooledObject(const TempFile& file, int64_t offset, int64_t length, int64_t dataOffset,
                   int64_t dataLength)
      : m_file(file),
        m_offset(offset),
        m_length(length),
        m_dataOffset(dataOffset),
        m_dataLength(dataLength) {}
  // Reads a stream's data back into memory.
  std::vector<uint8_t> ReadData() const;

 protected:
  void WriteBody(PdfOutput& out) override { m_file.CopyRangeTo(out, m_offset, m_length); }

 private:
  const TempFile& m_file;
  int64_t m_offset;
  int64_t m_length;
  int64_t m_dataOffset;
  int64_t m_dataLength;
};

// A page dictionary in a few integers: a document of many pages keeps little
// of each in memory. Writes what the equivalent dictionary would.
class PdfPageObject final : public PdfObject {
 public:
  PdfPageObject(int32_t width, int32_t height, int32_t resources, int32_t contents)
      : m_width(width), m_height(height), m_resources(resources), m_contents(contents) {}
  // The page tree, known only when the document is saved.
  void SetParent(int32_t number) { m_parent = number; }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  int32_t m_width;
  int32_t m_height;
  int32_t m_resources;
  int32_t m_contents;
  int32_t m_parent = 0;
};

// The image names of the resources, "/lm<index> <number> 0 R" each, in the
// order added: eight bytes an image where a dictionary entry takes a hundred.
// Writes what the equivalent dictionary would.
class PdfImageNamesObject final : public PdfObject {
 public:
  void Add(int32_t index, int32_t number) { m_names.push_back({index, number}); }
  size_t Count() const { return m_names.size(); }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  struct Name {
    int32_t index;
    int32_t number;
  };
  std::vector<Name> m_names;
};

// A dictionary plus data held in memory or, once moved, in a scratch file of
// its own or in a share of one spool file. Never compresses: data arrive
// encoded.
class PdfStreamObject final : public PdfObject {
 public:
  PdfStreamObject();
  PdfStreamObject(const void* data, size_t count);
  explicit PdfStreamObject(std::vector<uint8_t>&& data);

  void AppendData(const void* data, size_t count);
  void AppendData(const std::string& text) { AppendData(text.data(), text.size()); }
  // Moves the data into a new temporary file in directory (empty: the
  // system's); throws FileError and keeps the data in memory on failure.
  void MoveToTempFile(const std::string& directory);
  // Appends the data to spool, which must outlive the stream, and frees
  // them here; throws TempFileError and keeps the data in memory on failure.
  void MoveToSpool(TempFile& spool);
  // Writes the whole body, dictionary included, to the end of spool and
  // returns the object that stands for it there; the caller gives it this
  // object's number and drops this one. Throws TempFileError and leaves
  // this object and spool as they were on failure.
  std::unique_ptr<PdfSpooledObject> SpoolWhole(TempFile& spool);

  PdfDictionaryObject& Dictionary() { return *m_dictionary; }
  const std::vector<uint8_t>& Data() const { return m_data; }
  const TempFile* Temporary() const { return m_stored; }
  int64_t StoredLength() const { return m_storedLength; }

 protected:
  void WriteBody(PdfOutput& out) override;

 private:
  // The dictionary with this Length, then the stream keyword.
  void WriteHead(PdfOutput& out, int64_t length);

  std::vector<uint8_t> m_data;
  std::unique_ptr<PdfDictionaryObject> m_dictionary;
  std::unique_ptr<TempFile> m_tempFile;  // a file of its own, when it has one
  const TempFile* m_stored = nullptr;    // where the data are, if not in memory
  int64_t m_storedOffset = 0;
  int64_t m_storedLength = 0;
};

// Shorthands for building values.
inline PdfObjectPtr MakeName(std::string name) {
  return std::make_unique<PdfNameObject>(std::move(name));
}
inline PdfObjectPtr MakeInteger(int64_t value) { return std::make_unique<PdfIntegerObject>(value); }
inline PdfObjectPtr MakeReference(int32_t number) {
  return std::make_unique<PdfRefObject>(number, 0);
}

}  // namespace pictavo

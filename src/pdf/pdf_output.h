#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_descriptor.h"

namespace pictavo {

// Where a PDF is written. Write either takes every byte or throws a
// FileError, so nothing is reported as written that was not.
class PdfOutput {
 public:
  virtual ~PdfOutput() = default;
  virtual void Write(const void* data, size_t count) = 0;
  // Absolute offset of the next byte; 64-bit so files over 2 GiB stay sound.
  virtual int64_t Position() const = 0;

  void Write(const std::string& text) { Write(text.data(), text.size()); }
};

class PdfMemoryOutput final : public PdfOutput {
 public:
  void Write(const void* data, size_t count) override;
  using PdfOutput::Write;
  int64_t Position() const override { return static_cast<int64_t>(m_bytes.size()); }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  std::string Text() const { return std::string(m_bytes.begin(), m_bytes.end()); }

 private:
  std::vector<uint8_t> m_bytes;
};

// A new or truncated file, written through its own buffer. Close (or the
// destructor, which swallows errors) flushes; call Close to learn of them.
class PdfFileOutput final : public PdfOutput {
 public:
  // Throws FileError "Cannot create file \"<full path>\". <system text>".
  explicit PdfFileOutput(const std::string& path);
  ~PdfFileOutput() override;
  PdfFileOutput(const PdfFileOutput&) = delete;
  PdfFileOutput& operator=(const PdfFileOutput&) = delete;

  void Write(const void* data, size_t count) override;
  using PdfOutput::Write;
  int64_t Position() const override { return m_position; }
  // Flushes, syncs and closes; throws FileError when any of it fails.
  void Close();
  const std::string& FullPath() const { return m_fullPath; }

 private:
  void Flush();
  [[noreturn]] void Fail(int errorNumber) const;

  std::string m_fullPath;
  FileDescriptor m_file;
  int64_t m_position = 0;
  std::vector<uint8_t> m_buffer;
};

}  // namespace pictavo

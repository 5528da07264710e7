#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_descriptor.h"
#include "imaging/byte_view.h"

namespace pictavo {

// Random access to a file's bytes without holding them all: probes and
// content tests read only the ranges they need through it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to count bytes from offset; fewer at the end or on a read
  // error. Returns how many were copied.
  virtual size_t ReadAt(uint64_t offset, void* out, size_t count) = 0;
  // All bytes when they are in memory already; empty otherwise.
  virtual ByteView InMemory() const { return {}; }
};

// A source over bytes already in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(ByteView view) : m_view(view) {}
  uint64_t Size() const override { return m_view.data ? m_view.size : 0; }
  size_t ReadAt(uint64_t offset, void* out, size_t count) override;
  ByteView InMemory() const override { return m_view; }

 private:
  ByteView m_view;
};

// A source over an open file, read with pread; counts what it read so that
// callers (and benchmarks) can see a probe stays in the headers.
class FileSource final : public ByteSource {
 public:
  // Opens the file; on failure Valid() is false and ErrorText() holds the
  // system's text. A folder or a device reads as empty.
  explicit FileSource(const std::string& path);
  bool Valid() const { return m_fd.Valid(); }
  const std::string& ErrorText() const { return m_errorText; }
  uint64_t Size() const override { return m_size; }
  size_t ReadAt(uint64_t offset, void* out, size_t count) override;
  uint64_t BytesRead() const { return m_bytesRead; }

 private:
  FileDescriptor m_fd;
  uint64_t m_size = 0;
  uint64_t m_bytesRead = 0;
  std::string m_errorText;
};

// Up to count bytes from offset, fewer at the end of the source.
std::vector<uint8_t> ReadRange(ByteSource& source, uint64_t offset, size_t count);

// The whole source in memory; empty when it cannot be allocated or read.
bool ReadWhole(ByteSource& source, std::vector<uint8_t>& out);

}  // namespace pictavo

#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/byte_source.h"
#include "imaging/readers/format_reader.h"

namespace pictavo {

// Bounds-checked reads of little- and big-endian numbers at offsets of a
// file. Reads inside the head view are served from it; reads beyond it go
// to the source a block at a time, so that a test of a directory far into a
// large file reads that directory and no more. Each read returns false
// (leaving the value untouched) when the bytes are not all inside the file.
class OffsetReader {
 public:
  explicit OffsetReader(ByteView view, bool bigEndian = false)
      : m_head(view), m_size(view.data ? view.size : 0), m_bigEndian(bigEndian) {}
  // head is the start of a file of `size` bytes that source reads whole.
  OffsetReader(ByteView head, uint64_t size, ByteSource* source, bool bigEndian = false)
      : m_head(head), m_size(size), m_source(source), m_bigEndian(bigEndian) {}

  uint64_t Size() const { return m_size; }
  // The head bytes; Data()[i] is valid for i < HeadSize().
  const uint8_t* Data() const { return m_head.data; }
  size_t HeadSize() const { return m_head.data ? m_head.size : 0; }
  ByteSource* Source() const { return m_source; }
  void SetBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }
  bool Has(uint64_t offset, uint64_t count) const {
    return offset <= m_size && count <= m_size - offset;
  }
  bool U8(uint64_t offset, uint32_t& value) const {
    uint8_t byte;
    if (!Copy(offset, &byte, 1)) return false;
    value = byte;
    return true;
  }
  bool U16(uint64_t offset, uint32_t& value) const {
    uint64_t v;
    if (!Number(offset, 2, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
  }
  bool U32(uint64_t offset, uint32_t& value) const {
    uint64_t v;
    if (!Number(offset, 4, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
  }
  bool U64(uint64_t offset, uint64_t& value) const { return Number(offset, 8, value); }
  bool Matches(uint64_t offset, const void* bytes, size_t count) const {
    if (count > 64) return false;
    uint8_t buffer[64];
    return Copy(offset, buffer, count) && std::memcmp(buffer, bytes, count) == 0;
  }

 private:
  static constexpr size_t kBlock = 16 * 1024;

  bool Copy(uint64_t offset, uint8_t* out, size_t count) const {
    if (!Has(offset, count)) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t at = offset + i;
      if (at < HeadSize()) {
        out[i] = m_head.data[at];
        continue;
      }
      if (!m_source) return false;
      if (at < m_blockStart || at >= m_blockStart + m_block.size()) {
        m_blockStart = at - at % kBlock;
        m_block = ReadRange(*m_source, m_blockStart, kBlock);
        if (at >= m_blockStart + m_block.size()) return false;
      }
      out[i] = m_block[static_cast<size_t>(at - m_blockStart)];
    }
    return true;
  }
  bool Number(uint64_t offset, int bytes, uint64_t& value) const {
    uint8_t p[8];
    if (!Copy(offset, p, static_cast<size_t>(bytes))) return false;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const int index = m_bigEndian ? i : bytes - 1 - i;
      v = (v << 8) | p[index];
    }
    value = v;
    return true;
  }

  ByteView m_head;
  uint64_t m_size;
  ByteSource* m_source = nullptr;
  bool m_bigEndian;
  mutable std::vector<uint8_t> m_block;
  mutable uint64_t m_blockStart = 0;
};

}  // namespace pictavo

#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/readers/format_reader.h"

namespace pictavo {

// Bounds-checked reads of little- and big-endian numbers from a ByteView.
// Each returns false (leaving the value untouched) when the bytes are not
// all inside the view.
class ByteReader {
 public:
  explicit ByteReader(ByteView view, bool bigEndian = false)
      : m_view(view), m_bigEndian(bigEndian) {}

  size_t Size() const { return m_view.size; }
  const uint8_t* Data() const { return m_view.data; }
  void SetBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }
  bool Has(uint64_t offset, uint64_t count) const {
    return offset <= m_view.size && count <= m_view.size - offset;
  }
  bool U8(uint64_t offset, uint32_t& value) const {
    if (!Has(offset, 1)) return false;
    value = m_view.data[offset];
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
    return Has(offset, count) && std::memcmp(m_view.data + offset, bytes, count) == 0;
  }

 private:
  bool Number(uint64_t offset, int bytes, uint64_t& value) const {
    if (!Has(offset, static_cast<uint64_t>(bytes))) return false;
    const uint8_t* p = m_view.data + offset;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const int index = m_bigEndian ? i : bytes - 1 - i;
      v = (v << 8) | p[index];
    }
    value = v;
    return true;
  }

  ByteView m_view;
  bool m_bigEndian;
};

}  // namespace pictavo

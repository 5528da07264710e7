#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/byte_sink.h"

namespace pictavo::test {

// Takes bytes until its capacity is used up, then takes fewer than offered.
class LimitedSink final : public ByteSink {
 public:
  explicit LimitedSink(size_t capacity) : m_capacity(capacity) {}
  size_t Write(const uint8_t* data, size_t count) override {
    ++m_calls;
    const size_t taken = std::min(count, m_capacity - m_bytes.size());
    m_bytes.insert(m_bytes.end(), data, data + taken);
    return taken;
  }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  int Calls() const { return m_calls; }

 private:
  size_t m_capacity;
  int m_calls = 0;
  std::vector<uint8_t> m_bytes;
};

}  // namespace pictavo::test

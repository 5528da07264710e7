#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictavo {

// Where encoders put their bytes. Write returns how many bytes were taken;
// fewer than offered means the sink is full or failed.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual size_t Write(const uint8_t* data, size_t count) = 0;
};

class MemorySink final : public ByteSink {
 public:
  size_t Write(const uint8_t* data, size_t count) override {
    m_bytes.insert(m_bytes.end(), data, data + count);
    return count;
  }
  std::vector<uint8_t>& Bytes() { return m_bytes; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace pictavo

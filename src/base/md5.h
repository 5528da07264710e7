#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pictavo {

// MD5 (RFC 1321), fed in pieces. Used where a stable fingerprint of bytes is
// wanted, not for security.
class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t count);
  // The digest of everything fed; the object is spent afterwards.
  std::array<uint8_t, 16> Finish();
  // Finish as 32 lowercase hex digits.
  std::string FinishHex();

 private:
  void Block(const uint8_t* block);

  uint32_t m_state[4];
  uint64_t m_length = 0;  // bytes fed
  uint8_t m_buffer[64];
  size_t m_buffered = 0;
};

}  // namespace pictavo

#pragma once

// Runs decoder work in a short-lived child process, for libraries that stop
// the whole process on some damaged files (failed assertions, panics) or
// print while they work. A child that dies, hangs or says too much is simply
// a failed run.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace pictavo::formats {

// work fills the reply and returns whether it succeeded. The result is the
// reply, or nullopt when the work failed, the child ended abnormally, did not
// answer within `seconds`, or answered with more than maxReplyBytes.
std::optional<std::vector<uint8_t>> RunIsolated(
    const std::function<bool(std::vector<uint8_t>& reply)>& work, int seconds,
    size_t maxReplyBytes);

// Plain values in and out of a reply, in the machine's own layout (both ends
// are the same program).
template <typename T>
void AppendValue(std::vector<uint8_t>& reply, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  reply.insert(reply.end(), p, p + sizeof value);
}

template <typename T>
bool TakeValue(const std::vector<uint8_t>& reply, size_t& at, T& value) {
  if (reply.size() < at || reply.size() - at < sizeof value) return false;
  std::memcpy(&value, reply.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

}  // namespace pictavo::formats

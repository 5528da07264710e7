#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pictavo {

// Scrambles text the way the message service does, by inverting the decoding
// rule: for each character p after a previous pair value prev, the code c with
// c - prev == p (when prev < c) or c + 255 - prev == p (otherwise), sent as the
// pair c xor key. A zero byte has no code, as in the service's own format.
inline std::string EncodeDonateReply(std::string_view plain, std::string_view key,
                                     int first = 0x5A) {
  auto hex = [](int v) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", v & 0xFF);
    return std::string(pair);
  };
  std::string out = hex(first);
  int prev = first;
  size_t k = 0;
  for (char ch : plain) {
    const int p = static_cast<unsigned char>(ch);
    if (p == 0) throw std::invalid_argument("zero byte");
    const int c = p + prev <= 255 ? p + prev : p + prev - 255;
    const int v = c ^ static_cast<unsigned char>(key[k]);
    k = (k + 1) % key.size();
    out += hex(v);
    prev = v;
  }
  return out;
}

}  // namespace pictavo

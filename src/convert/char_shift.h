#pragma once

#include <string>

namespace pictavo {

// Restores a text stored with every character code raised by one.
inline std::string UnshiftText(const std::string& shifted) {
  std::string plain = shifted;
  for (char& c : plain) c = static_cast<char>(static_cast<unsigned char>(c) - 1);
  return plain;
}

}  // namespace pictavo

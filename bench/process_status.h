#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace bench_status {

// A memory figure of this process in KiB, by its /proc/self/status field
// name with the colon ("VmRSS:", "VmHWM:"); 0 when absent.
inline int64_t Kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = field;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  return 0;
}

}  // namespace bench_status

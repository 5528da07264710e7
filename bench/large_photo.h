// Photo-like JPEGs of any size, written a row at a time (so a 300-megapixel
// one costs no more memory than a row) under $TMPDIR and reused by later
// runs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jpeg_rows.h"

namespace bench_photos {

inline std::string LargePhotoRoot() {
  const char* folder = std::getenv("TMPDIR");
  return folder ? folder : "/tmp";
}

// Soft shapes at a scale of `feature` pixels, fine lines every `lines`
// pixels (0: none) and sensor grain of grainBits bits.
struct LargePhoto {
  int width = 20000;
  int height = 15000;
  int grainBits = 3;
  double feature = 1500;
  int lines = 0;
  int quality = 90;
  bool progressive = false;
};

inline std::string LargePhotoPath(const LargePhoto& p) {
  const std::string path = LargePhotoRoot() + "/pictavo-bench-photo-" + std::to_string(p.width) +
                           "x" + std::to_string(p.height) + "-g" + std::to_string(p.grainBits) +
                           "-f" + std::to_string(static_cast<int>(p.feature)) + "-l" +
                           std::to_string(p.lines) + "-q" + std::to_string(p.quality) +
                           (p.progressive ? "-p" : "") + ".jpg";
  if (std::filesystem::exists(path)) return path;
  const std::string partial = path + ".part";
  uint32_t noise = 12345;
  const int half = 1 << p.grainBits >> 1;
  WriteJpegByRows(partial, p.width, p.height, p.quality, p.progressive, [&](int y, uint8_t* row) {
    for (int x = 0; x < p.width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int grain = static_cast<int>((noise >> 16) & ((1u << p.grainBits) - 1)) - half;
      const double wave = std::sin(x / p.feature * 2.7) * std::cos(y / p.feature * 4.1);
      const double ring = std::sin(std::hypot(x - p.width * 0.3, y - p.height * 0.6) / p.feature);
      const int line = p.lines > 0 && (x % p.lines == 0 || y % p.lines == 0) ? -90 : 0;
      const int r = 120 + static_cast<int>(90 * wave) + grain + line;
      const int g = x * 180 / p.width + 40 + static_cast<int>(30 * ring) + grain + line;
      const int b = 220 - y * 170 / p.height + static_cast<int>(20 * wave * ring) + grain + line;
      row[3 * static_cast<size_t>(x)] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      row[3 * static_cast<size_t>(x) + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      row[3 * static_cast<size_t>(x) + 2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    }
  });
  std::filesystem::rename(partial, path);
  return path;
}

}  // namespace bench_photos

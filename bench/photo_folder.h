// Photo-like 3000 x 2000 JPEGs for the image list benchmarks, made once
// under $TMPDIR and reused by later runs.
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

inline std::string TempRoot() {
  const char* folder = std::getenv("TMPDIR");
  return folder ? folder : "/tmp";
}

// A 3000 x 2000 photo with soft shapes and sensor grain of grainBits bits:
// 3 gives about 0.6 MB, 4 about 1.4 MB.
inline std::string Photo(int grainBits = 4) {
  const std::string path =
      TempRoot() + "/pictavo-bench-list-photo-" + std::to_string(grainBits) + ".jpg";
  if (std::filesystem::exists(path)) return path;
  const int width = 3000, height = 2000;
  const std::string partial = path + ".part";
  uint32_t noise = 12345;
  WriteJpegByRows(partial, width, height, 90, false, [&](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int grain =
          static_cast<int>((noise >> 16) & ((1u << grainBits) - 1)) - (1 << grainBits) / 2;
      const double wave = std::sin(x * 0.004) * std::cos(y * 0.006);
      row[3 * x] = static_cast<uint8_t>(std::clamp(120 + int(100 * wave) + grain, 0, 255));
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(x * 200 / width + 30 + grain, 0, 255));
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(220 - y * 180 / height + grain, 0, 255));
    }
  });
  std::filesystem::rename(partial, path);
  return path;
}

// A folder of `count` copies of the photo (separate files, not links).
inline std::string PhotoFolder(int count) {
  const std::string folder = TempRoot() + "/pictavo-bench-list-" + std::to_string(count);
  const std::string done = folder + "/.complete";
  if (std::filesystem::exists(done)) return folder;
  std::filesystem::create_directories(folder);
  const std::string photo = Photo();
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/IMG_%05d.jpg", i);
    std::filesystem::copy_file(photo, folder + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::FILE* mark = std::fopen(done.c_str(), "wb");
  if (mark) std::fclose(mark);
  return folder;
}

}  // namespace bench_photos

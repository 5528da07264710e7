// A 100-page Group 4 TIFF for the fax benchmarks, made once under $TMPDIR
// and reused by later runs.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "photo_folder.h"

namespace bench_photos {

// 100 letter-size pages at 200 dpi, text-like lines of black runs.
inline std::string HundredPageFax() {
  // The file name is fixed, so every call after the first returns the existing file at once
  // without checking what it holds.
  const std::string path = TempRoot() + "/pictavo-bench-fax-100.tif";
  if (std::filesystem::exists(path)) return path;
  // Written under a ".part" name and renamed only after TIFFClose, so a run stopped midway never
  // leaves a file at path that the exists check above would accept.
  const std::string partial = path + ".part";
  TIFF* tif = TIFFOpen(partial.c_str(), "w");
  if (!tif) std::abort();
  const int width = 1728, height = 2200;
  // One bit per pixel, rounded up to whole bytes: 1728 pixels take 216 bytes.
  std::vector<uint8_t> row((width + 7) / 8);
  for (int page = 0; page < 100; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, 100);
    for (int y = 0; y < height; ++y) {
      std::fill(row.begin(), row.end(), 0);
      // Bands are 16 rows at the top of every odd 24-row group, kept 150 rows from the top and
      // bottom edges: the first band is rows 168 to 183, since 168 / 24 = 7.
      const bool textLine = (y / 24) % 2 == 1 && y % 24 < 16 && y > 150 && y < height - 150;
      // Within a band a dot pattern is set between columns 150 and width - 150, shifted by row and
      // page; bit 0x80 is the leftmost pixel of a byte, and with MINISWHITE a set bit is black.
      if (textLine)
        for (int x = 150; x < width - 150; ++x)
          if (((x * 7 + y * 3 + page * 11) / 5) % 3 == 0) row[x / 8] |= 0x80 >> (x % 8);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
    // Closes this page's directory, so the tags set on the next pass start a new page.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  std::filesystem::rename(partial, path);
  return path;
}

}  // namespace bench_photos

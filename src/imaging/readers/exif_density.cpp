/*
 * Reads the resolution tags from the first directory of a TIFF-structured block and turns them
 * into whole dots per inch. ExifResolution scans the directory, then hands each axis to
 * DotsPerInch.
 */
#include "imaging/readers/exif_density.h"

#include <cmath>

#include "imaging/byte_reading.h"

namespace pictavo {

int DotsPerInch(double dotsPerUnit, int unit) {
  const double perInch = unit == 3 ? dotsPerUnit * 2.54 : dotsPerUnit;
  // The negated comparison also rejects NaN. Values under one or over a million dots per inch
  // count as none and give 0.
  if (!(perInch >= 1.0) || perInch > 1e6) return 0;
  return static_cast<int>(std::nearbyint(perInch));
}

bool ExifResolution(const uint8_t* data, size_t size, int& dpiX, int& dpiY) {
  OffsetReader in({data, size});
  if (in.Matches(0, "II", 2)) {
    in.SetBigEndian(false);
  } else if (in.Matches(0, "MM", 2)) {
    in.SetBigEndian(true);
  } else {
    return false;
  }
  uint32_t ifd = 0, count = 0;
  if (!in.U32(4, ifd) || !in.U16(ifd, count)) return false;
  double x = 0, y = 0;
  // Inch is the unit when the directory has no ResolutionUnit tag.
  uint32_t unit = 2;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = ifd + 2 + 12ull * i;
    uint32_t tag = 0, type = 0, value = 0;
    if (!in.U16(entry, tag) || !in.U16(entry + 2, type) || !in.U32(entry + 8, value)) break;
    if ((tag == 282 || tag == 283) && type == 5) {
      uint32_t numerator = 0, denominator = 0;
      // A rational's offset is read from the entry's value field, numerator first. A zero
      // denominator leaves that axis 0, which fails below.
      if (!in.U32(value, numerator) || !in.U32(value + 4, denominator) || denominator == 0) {
        continue;
      }
      (tag == 282 ? x : y) = static_cast<double>(numerator) / denominator;
    } else if (tag == 296 && type == 3) {
      in.U16(entry + 8, unit);
    }
  }
  if (unit != 2 && unit != 3) return false;
  const int rx = DotsPerInch(x, static_cast<int>(unit));
  const int ry = DotsPerInch(y, static_cast<int>(unit));
  if (rx <= 0 || ry <= 0) return false;
  dpiX = rx;
  dpiY = ry;
  return true;
}

}  // namespace pictavo

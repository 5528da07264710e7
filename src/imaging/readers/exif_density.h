#pragma once

#include <cstddef>
#include <cstdint>

namespace pictavo {

// Resolution from the first directory of an EXIF (TIFF-structured) block:
// XResolution, YResolution and ResolutionUnit. data starts at the TIFF
// header ("II" or "MM"). False when the block holds no usable resolution.
bool ExifResolution(const uint8_t* data, size_t size, int& dpiX, int& dpiY);

// Rounds dots per unit to dots per inch (unit 2 inch, 3 centimetre).
int DotsPerInch(double dotsPerUnit, int unit);

}  // namespace pictavo

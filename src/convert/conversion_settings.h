#pragma once

#include <string>

namespace pictavo {

// The page-setup values a conversion reads once when it starts. Defaults are
// those of a first start without a settings file.
struct ConversionSettings {
  int Size = 4;         // index into the page-size list (4 = "A4")
  bool Hor = false;     // landscape
  int Scale = 100;      // percent; own-size display only
  int PageWidth = 595;  // points; follows Size through ApplyPageSizeRule
  int PageHeight = 842;
  int Width = 595;  // the stored custom page size in points
  int Height = 842;
  double Margin = 1.0;   // centimetres, 0 to 10
  int Cop = 4;           // compression code (4 = JPEG); outside 0..7 reads as 0
  int JPEGQuality = 20;  // percent of surplus pixels kept, 0 to 100
  int Pos = 4;           // anchor index 0..8; anything else anchors bottom-right
  int Merge = 0;         // index into the merge list (0 = one image a page)
  bool PageNumber = false;
  bool AutoOrient = false;  // turn JPEG, TIFF and WebP frames by their EXIF orientation
  // A JPEG whose whole decode would take more is decoded at a fraction of
  // its size no smaller than what is kept of it; 0 = no limit.
  int JpegMemoryBudgetMiB = 256;
  std::string Title;
  std::string Author;
  std::string Subject;
  std::string Keywords;
};

}  // namespace pictavo

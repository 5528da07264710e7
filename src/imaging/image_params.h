#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictavo {

// The parameter record of one image load or write. Loading fields are set by
// the caller before a read and some are filled in by it; the PDF and JPEG
// fields steer the image embedding.
struct ImageParams {
  // Loading
  int FrameIndex = 0;
  int SizeHintWidth = 0;      // wanted size for automatic JPEG reduction; after a
  int SizeHintHeight = 0;     // load, the delivered size
  uint8_t JpegReduction = 1;  // 0 automatic, 1 full, 2 = 1/2, 3 = 1/4, 4 = 1/8
  uint8_t JpegDctMethod = 0;  // 0 accurate integer, 1 fast integer, 2 float
  // A JPEG whose whole decode would take more bytes than the budget is
  // decoded DCT-scaled, to the smallest eighth of its size at or above the
  // least size (as stored); 0 = no budget or no least size.
  uint64_t JpegMemoryBudget = 0;
  int JpegLeastWidth = 0;
  int JpegLeastHeight = 0;
  bool RawHalfSize = false;
  int SourceWidth = 0;
  int SourceHeight = 0;
  int DpiX = 300;
  int DpiY = 300;
  bool EndedEarly = false;  // set by a load: the data stopped short; the rows it
                            // did not reach are white

  // PDF embedding
  int BitsPerSample = 8;
  int SamplesPerPixel = 3;
  uint8_t PdfCompression = 2;
  int PdfPaperWidth = 595;
  int PdfPaperHeight = 842;
  int PdfMargin = 0;

  // JPEG encoding
  int JpegQuality = 80;
  uint8_t JpegColorSpace = 2;  // 0 RGB, 1 gray, 2 YCbCr, 3 CMYK, 4 YCCK
  uint8_t JpegSampling = 1;    // 0 = 2x1, 1 = 2x2, 2 = 1x1
  bool JpegOptimize = false;
  int JpegSmoothing = 0;
  bool JpegProgressive = false;
  std::vector<uint8_t> IccProfile;
  struct Marker {
    uint8_t code;
    std::vector<uint8_t> data;
  };
  std::vector<Marker> JpegMarkers;
};

}  // namespace pictavo

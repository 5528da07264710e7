/*
 * Reads a frame size straight from the first bytes of a PNG or JPEG source without decoding the
 * image. Both probes read through an offset reader over the whole source and pass the raw width
 * and height to SizeProbe, which makes the final one-frame probe or an empty one.
 */
#include "imaging/readers/header_probes.h"

#include "imaging/byte_reading.h"

namespace pictavo {
namespace {

// A zero side or a side above INT32_MAX gives the default probe, which callers cannot tell from a
// missing header.
FrameProbe SizeProbe(uint64_t width, uint64_t height) {
  FrameProbe probe;
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return probe;
  probe.FrameCount = 1;
  probe.Width = static_cast<int>(width);
  probe.Height = static_cast<int>(height);
  return probe;
}

// JPEG start-of-frame markers run from C0 to CF; C4, C8 and CC share that range but are not frame
// headers.
bool IsStartOfFrame(uint32_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

FrameProbe ProbePngHeader(ByteSource& source) {
  const OffsetReader in({}, source.Size(), &source, true);
  static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint32_t width = 0, height = 0;
  // IHDR must be the first chunk: its type sits at 12, after the signature and the chunk length,
  // with width at 16 and height at 20.
  if (!in.Matches(0, kSignature, 8) || !in.Matches(12, "IHDR", 4) || !in.U32(16, width) ||
      !in.U32(20, height))
    return {};
  return SizeProbe(width, height);
}

FrameProbe ProbeJpegHeader(ByteSource& source) {
  const OffsetReader in({}, source.Size(), &source, true);
  static const uint8_t kStart[] = {0xFF, 0xD8};
  if (!in.Matches(0, kStart, 2)) return {};
  uint64_t at = 2;
  // Segments up to the frame header; fill bytes and markers without a
  // length are stepped over.
  for (int segments = 0; segments < 4096; ++segments) {
    uint32_t byte = 0, marker = 0;
    if (!in.U8(at, byte) || byte != 0xFF || !in.U8(at + 1, marker)) return {};
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return {};  // no frame header before the data
    // These markers stand alone with no length field, so only their two marker bytes are stepped
    // over.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    uint32_t length = 0;
    // The length counts itself but not the marker, so the next marker lies 2 + length further on;
    // a length of 16 at offset 2 puts it at 20.
    if (!in.U16(at + 2, length) || length < 2) return {};
    if (IsStartOfFrame(marker)) {
      uint32_t height = 0, width = 0;
      // The frame header has its length at +2 and precision at +4, then height at +5 before width
      // at +7.
      if (!in.U16(at + 5, height) || !in.U16(at + 7, width)) return {};
      return SizeProbe(width, height);
    }
    at += 2 + length;
  }
  return {};
}

}  // namespace pictavo

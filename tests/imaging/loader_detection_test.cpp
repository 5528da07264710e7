/*
 * Checks format detection from bytes alone and from bytes plus an extension, using tiny hand-built
 * headers. The builders set only the fields each case needs (TIFF-style directories, icon
 * directories, and TGA, WMF, PSD and DCX headers) on zero-filled buffers. Each table pairs a
 * described case with the type code that DetectContent, HasCameraRawSignature or DetectFormatBytes
 * must return, with 0 meaning no format. Near-miss cases sit beside good ones, so each rule on
 * sizes, versions, offsets and required tags is seen from both sides.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/format_detection.h"
#include "support/loading_fixtures.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

using test::Bytes;

// Pads with zeros to at least size; longer input is left as it is.
Bytes Pad(Bytes bytes, size_t size) {
  if (bytes.size() < size) bytes.resize(size, 0);
  return bytes;
}
Bytes Text(const std::string& text, size_t size = 0) {
  return Pad(Bytes(text.begin(), text.end()), size);
}
// Writes a 16-bit value little-endian, or big-endian when big is set; at + 1 must be inside b.
void Put16(Bytes& b, size_t at, uint32_t v, bool big = false) {
  b[at + (big ? 1 : 0)] = v & 0xFF;
  b[at + (big ? 0 : 1)] = (v >> 8) & 0xFF;
}
void Put32(Bytes& b, size_t at, uint32_t v, bool big = false) {
  // Byte i of v goes to at + i, or to at + 3 - i when big-endian.
  for (int i = 0; i < 4; ++i) b[at + (big ? 3 - i : i)] = (v >> (8 * i)) & 0xFF;
}

// A little TIFF-style file: header, one directory of SHORT entries.
Bytes TiffLike(const std::vector<std::pair<uint16_t, uint16_t>>& entries, uint16_t magic = 42,
               bool big = false, size_t size = 64, size_t ifd = 8) {
  // The buffer is at least size bytes and is always large enough for the directory at ifd, its
  // count, its 12-byte entries and the 4-byte next offset.
  Bytes b(std::max<size_t>(size, ifd + 2 + 12 * entries.size() + 4), 0);
  // 'II' marks little-endian and 'MM' big-endian. The magic defaults to 42 and can be changed, for
  // example to 0x01BC in the JPEG XR case.
  b[0] = b[1] = big ? 'M' : 'I';
  Put16(b, 2, magic, big);
  Put32(b, 4, static_cast<uint32_t>(ifd), big);
  Put16(b, ifd, static_cast<uint16_t>(entries.size()), big);
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = ifd + 2 + 12 * i;
    Put16(b, at, entries[i].first, big);
    // Each entry is type 3 (SHORT) with count 1, its value in the first two bytes of the value
    // field.
    Put16(b, at + 2, 3, big);
    Put32(b, at + 4, 1, big);
    Put16(b, at + 8, entries[i].second, big);
  }
  return b;
}

// A six-byte header (reserved, type, a count of 1) comes first. One 16-byte entry follows at 6,
// with a reserved byte at 3, the data size at 8 and the data offset at 12. An offset of 22 (6 +
// 16) is the first byte after the directory, so 21 falls inside it.
Bytes IconDirectory(uint16_t type, uint32_t dataSize, uint32_t offset, uint8_t reserved = 0) {
  Bytes b(64, 0);
  Put16(b, 2, type);
  Put16(b, 4, 1);
  b[6 + 3] = reserved;
  Put32(b, 6 + 8, dataSize);
  Put32(b, 6 + 12, offset);
  return b;
}

// Image type is at byte 2, width and height at 12 and 14, and bits per pixel at 16; the height is
// always 4.
Bytes Tga(uint8_t imageType, uint8_t depth, uint16_t width = 4) {
  Bytes b(40, 0);
  b[2] = imageType;
  Put16(b, 12, width);
  Put16(b, 14, 4);
  b[16] = depth;
  return b;
}

Bytes Wmf(bool placeable, uint16_t type) {
  Bytes b(64, 0);
  size_t at = 0;
  // A placeable header takes 22 bytes, so the standard header follows it; 9 goes in its
  // header-size field.
  if (placeable) {
    b[0] = 0xD7, b[1] = 0xCD, b[2] = 0xC6, b[3] = 0x9A;
    at = 22;
  }
  Put16(b, at, type);
  Put16(b, at + 2, 9);
  return b;
}

// Big-endian fields: version at 4, channels at 12, depth at 22 and colour mode at 24.
Bytes Psd(uint16_t version, uint16_t channels, uint16_t depth, uint16_t mode) {
  Bytes b = Text("8BPS", 40);
  Put16(b, 4, version, true);
  Put16(b, 12, channels, true);
  Put16(b, 22, depth, true);
  Put16(b, 24, mode, true);
  return b;
}

// A little-endian identifier, then the first page offset; an offset of 640 points past a 64-byte
// file.
Bytes Dcx(uint32_t offset, size_t size = 64) {
  Bytes b(size, 0);
  Put32(b, 0, 987654321u);
  Put32(b, 4, offset);
  return b;
}

TEST(LoaderDetection, ContentTestsInTheirOrder) {
  // The bytes FF D8 FF are found after a 100-byte prefix, but not at 160, which is past the
  // 150-byte reach named in the case.
  Bytes jpegAt100(300, 0);
  jpegAt100[100] = 0xFF, jpegAt100[101] = 0xD8, jpegAt100[102] = 0xFF;
  Bytes jpegAt160 = jpegAt100;
  std::fill(jpegAt160.begin(), jpegAt160.end(), 0);
  jpegAt160[160] = 0xFF, jpegAt160[161] = 0xD8, jpegAt160[162] = 0xFF;
  Bytes dicom(200, 0);
  std::memcpy(&dicom[128], "DICM", 4);
  Bytes emf(100, 0);
  Put32(emf, 0, 1);
  std::memcpy(&emf[40], " EMF", 4);
  const Bytes jp2 = Pad({0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}, 40);
  Bytes pcx(200, 0);
  pcx[0] = 0x0A, pcx[1] = 5;
  Bytes pcxBadVersion = pcx;
  pcxBadVersion[1] = 6;
  Bytes tiffPastEnd = TiffLike({{256, 10}, {257, 10}});
  // Points the directory to offset 1000 in a 64-byte buffer.
  Put32(tiffPastEnd, 4, 1000);
  // The directory moves to 16 so that bytes 8 and 9 can hold 'CR', which turns a TIFF into code
  // 20.
  Bytes cr2 = TiffLike({{256, 10}, {257, 10}}, 42, false, 64, 16);
  cr2[8] = 'C', cr2[9] = 'R';

  struct Case {
    const char* what;
    Bytes bytes;
    int code;
  };
  // The short cases check minimum lengths: GIF at 13 bytes and BMP at 14 fail where 20 bytes pass.
  // TIFF needs both width (256) and height (257). DNG, CFA and linear-raw marks are refused as
  // plain TIFF, and so is a small TIFF/EP with sub-directories, while a 4000 x 3000 one passes.
  const Case cases[] = {
      {"empty", {}, 0},
      {"own JFIF stream header", Text(std::string("JFIF\0", 5), 20), 3},
      {"JFIF text without terminator", Text("JFIFX", 20), 0},
      {"GIF", Text("GIF89a", 20), 2},
      {"GIF too short", Text("GIF89a", 13), 0},
      {"own PCX2 stream header", Text(std::string("PCX2\0", 5), 20), 4},
      {"own PCX stream header", Text(std::string("PCX\0", 4), 8), 4},
      {"BMP", Text("BM", 20), 5},
      {"BMP too short", Text("BM", 14), 0},
      {"PCX header", pcx, 4},
      {"PCX version beyond 5", pcxBadVersion, 0},
      {"own TIFF stream header", Text(std::string("TIFF\0", 5), 20), 1},
      {"JPEG XR", TiffLike({{48256, 1}, {48257, 1}, {48129, 1}, {48320, 1}, {48321, 1}}, 0x01BC),
       29},
      {"JPEG XR missing a tag", TiffLike({{48256, 1}, {48257, 1}, {48129, 1}, {48320, 1}}, 0x01BC),
       0},
      {"TIFF little-endian", TiffLike({{256, 10}, {257, 10}}), 1},
      {"TIFF big-endian", TiffLike({{256, 10}, {257, 10}}, 42, true), 1},
      {"TIFF without height", TiffLike({{256, 10}}), 0},
      {"TIFF directory beyond the end", tiffPastEnd, 0},
      {"DNG marks", TiffLike({{256, 10}, {257, 10}, {50706, 1}}), 0},
      {"CFA photometric", TiffLike({{256, 10}, {257, 10}, {262, 32803}}), 0},
      {"linear raw photometric", TiffLike({{256, 10}, {257, 10}, {262, 34892}}), 0},
      {"small TIFF/EP with sub-directories",
       TiffLike({{256, 160}, {257, 120}, {330, 1}, {37398, 1}}), 0},
      {"large TIFF/EP with sub-directories",
       TiffLike({{256, 4000}, {257, 3000}, {330, 1}, {37398, 1}}), 1},
      {"TIFF with CR2 signature", cr2, 20},
      {"PNG", Pad({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 20), 8},
      {"DICOM", dicom, 28},
      {"icon", IconDirectory(1, 40, 22), 6},
      {"cursor", IconDirectory(2, 40, 22), 7},
      {"icon with data inside the directory", IconDirectory(1, 40, 21), 0},
      {"icon with reserved byte set", IconDirectory(1, 40, 22, 1), 0},
      {"icon with empty data", IconDirectory(1, 0, 22), 0},
      {"TGA truecolour", Tga(2, 24), 11},
      {"TGA RLE gray", Tga(11, 8), 11},
      {"TGA bad depth", Tga(2, 12), 0},
      {"TGA zero width", Tga(2, 24, 0), 0},
      {"PBM", Text("P1\n4 4\n0 1 0 1\n"), 12},
      {"PPM after comments", Text("# made\n#by hand\nP6\n# size\n2 3\n255\n"), 12},
      {"Netpbm zero width", Text("P5 0 3 255\n"), 0},
      {"Netpbm P7", Text("P7 2 3\n"), 0},
      {"JP2", jp2, 13},
      {"J2K code stream", Pad({0xFF, 0x4F, 0xFF, 0x51}, 40), 14},
      {"AVI", Text(std::string("RIFF\0\0\0\0AVI LIST", 16), 40), 15},
      {"DCX", Dcx(32), 19},
      {"DCX page beyond the end", Dcx(640), 0},
      {"placeable WMF", Wmf(true, 1), 9},
      {"plain WMF", Wmf(false, 1), 9},
      {"WMF on disk type", Wmf(false, 2), 0},
      {"EMF", emf, 10},
      {"PSD", Psd(1, 3, 8, 3), 24},
      {"PSB", Psd(2, 4, 16, 4), 24},
      {"PSD with 25 channels", Psd(1, 25, 8, 3), 0},
      {"JPEG after a prefix", jpegAt100, 3},
      {"JPEG beyond 150 bytes", jpegAt160, 0},
      {"text", Text("hello, this is not an image at all\n"), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectContent({c.bytes.data(), c.bytes.size()}), c.code) << c.what;
  }
}

TEST(LoaderDetection, CameraRawSignatures) {
  struct Case {
    Bytes bytes;
    bool raw;
  };
  Bytes canon = Text(std::string("II*\0\x10\0\0\0CR", 10), 20);
  // A big-endian TIFF-style header with 'CDR' at byte 11.
  Bytes kodak = Text(std::string("MM\0*\0\0H\0\0\0\0CDR", 14), 20);
  // 'II*\0' and 'XXRO' are the negatives: a TIFF header alone, and 'RO' without a byte-order mark.
  const Case cases[] = {{Text("IIRO", 20), true},
                        {Text("MMOR", 20), true},
                        {Text("IIRS", 20), true},
                        {Text("FUJIFILMCCD", 20), true},
                        {Text(std::string("\0MRM", 4), 20), true},
                        {canon, true},
                        {kodak, true},
                        {Text("II*\0", 20), false},
                        {Text("XXRO", 20), false}};
  for (const auto& c : cases)
    EXPECT_EQ(HasCameraRawSignature({c.bytes.data(), c.bytes.size()}), c.raw);
}

TEST(LoaderDetection, ContentIsReconciledWithTheExtension) {
  const Bytes tiff = TiffLike({{256, 10}, {257, 10}});
  const Bytes text = Text("nothing to see here");
  struct Case {
    const Bytes* bytes;
    const char* extension;
    DetectMode mode;
    int code;
  };
  // A TIFF named .nef gives 20 in both modes, while .tif or .jpg keep 1. Text that content rejects
  // gives 3 under .jpg only in FrameCount mode, 0 for an unknown extension, and 0 for .gif in
  // Reconciled mode.
  const Case cases[] = {
      {&tiff, "nef", DetectMode::Content, 20},   {&tiff, "nef", DetectMode::FrameCount, 20},
      {&tiff, "tif", DetectMode::Content, 1},    {&tiff, "jpg", DetectMode::Content, 1},
      {&text, "jpg", DetectMode::Content, 0},    {&text, "jpg", DetectMode::FrameCount, 3},
      {&text, "xyz", DetectMode::FrameCount, 0}, {&text, "gif", DetectMode::Reconciled, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectFormatBytes({c.bytes->data(), c.bytes->size()}, c.extension, c.mode), c.code)
        << c.extension << " mode " << static_cast<int>(c.mode);
  }
}

TEST(LoaderDetection, MissingFilesAndFoldersGiveZero) {
  test::TempDir dir;
  EXPECT_EQ(DetectFormat(dir.File("absent.png"), DetectMode::Content), 0);
  // A folder gives 0, just as a missing file does.
  EXPECT_EQ(DetectFormat(dir.Path(), DetectMode::FrameCount), 0);
  const Bytes gif = Text("GIF89a", 20);
  test::WriteFileBytes(dir.File("a.bin"), gif);
  // The .bin name does not stop GIF content from being found.
  EXPECT_EQ(DetectFormat(dir.File("a.bin"), DetectMode::Content), 2);
}

}  // namespace
}  // namespace pictavo

/*
 * Tests the DICOM reader on Part 10 files written with DCMTK, written byte by byte, or loaded from
 * fixtures, covering greyscale windowing and inversion, frame selection, colour and compressed
 * pixel data, both byte orders and refusal of damaged input. WriteDicom builds a file from a
 * DicomFixture and a sample(frame, index) function, saves it to a temporary path and returns its
 * bytes; RawDicom lays the file out by hand. Each test decodes through ReadFrame with a reader
 * from MakeDicomReader and checks the 24-bit RGB result, by green level for grey images or by
 * channel differences against reference bytes.
 */
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

// Settings read by WriteDicom. The defaults give a 4 x 2 single-frame MONOCHROME2 image of 12
// stored bits in 16, with no window, saved explicit little endian; window holds center and width
// separated by a backslash.
struct DicomFixture {
  int width = 4, height = 2, frames = 1;
  int bitsAllocated = 16, bitsStored = 12;
  const char* photometric = "MONOCHROME2";
  int samples = 1;
  const char* window = nullptr;  // "center\\width"
  E_TransferSyntax syntax = EXS_LittleEndianExplicit;
};

// Writes a Part 10 file whose sample i of every frame is sample(frame, i).
Bytes WriteDicom(const std::string& path, const DicomFixture& s,
                 const std::function<int(int, int)>& sample) {
  // Samples are declared unsigned with high bit bitsStored - 1. The index passed to sample runs
  // over all samples of one frame, with colour samples interleaved as planar configuration 0
  // declares, and values are cast to 8 or 16 bits as bitsAllocated says.
  DcmFileFormat file;
  DcmDataset* d = file.getDataset();
  d->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
  d->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4.5");
  d->putAndInsertUint16(DCM_Rows, s.height);
  d->putAndInsertUint16(DCM_Columns, s.width);
  d->putAndInsertUint16(DCM_BitsAllocated, s.bitsAllocated);
  d->putAndInsertUint16(DCM_BitsStored, s.bitsStored);
  d->putAndInsertUint16(DCM_HighBit, s.bitsStored - 1);
  d->putAndInsertUint16(DCM_PixelRepresentation, 0);
  d->putAndInsertUint16(DCM_SamplesPerPixel, s.samples);
  d->putAndInsertString(DCM_PhotometricInterpretation, s.photometric);
  if (s.samples == 3) d->putAndInsertUint16(DCM_PlanarConfiguration, 0);
  // A single-frame file carries no NumberOfFrames element at all.
  if (s.frames > 1) d->putAndInsertString(DCM_NumberOfFrames, std::to_string(s.frames).c_str());
  if (s.window) {
    const std::string w = s.window;
    // For "1020\\41" the center is 1020 and the width 41.
    d->putAndInsertString(DCM_WindowCenter, w.substr(0, w.find('\\')).c_str());
    d->putAndInsertString(DCM_WindowWidth, w.substr(w.find('\\') + 1).c_str());
  }
  const size_t count = static_cast<size_t>(s.width) * s.height * s.samples * s.frames;
  // perFrame counts the samples in one frame, so i / perFrame is the frame and i % perFrame the
  // index passed to sample.
  const size_t perFrame = count / s.frames;
  if (s.bitsAllocated == 16) {
    std::vector<Uint16> data(count);
    for (size_t i = 0; i < count; ++i)
      data[i] = static_cast<Uint16>(sample(i / perFrame, i % perFrame));
    d->putAndInsertUint16Array(DCM_PixelData, data.data(), count);
  } else {
    std::vector<Uint8> data(count);
    for (size_t i = 0; i < count; ++i)
      data[i] = static_cast<Uint8>(sample(i / perFrame, i % perFrame));
    d->putAndInsertUint8Array(DCM_PixelData, data.data(), count);
  }
  // For JPEG baseline the dataset is recompressed in memory at quality 95 before saving, with the
  // encoders registered first.
  if (s.syntax == EXS_JPEGProcess1) {
    DJEncoderRegistration::registerCodecs();
    DJ_RPLossy quality(95);
    EXPECT_TRUE(d->chooseRepresentation(EXS_JPEGProcess1, &quality).good());
  }
  // Saving to disk and reading back yields exactly the bytes a reader would see; later calls with
  // the same path overwrite the file.
  EXPECT_TRUE(file.saveFile(path.c_str(), s.syntax).good());
  return ReadFileBytes(path);
}

TEST(DicomReader, MonochromeWindowsAndFrames) {
  TempDir dir;
  struct Case {
    const char* name;
    DicomFixture fixture;
    int frame;
    int first, last;  // gray of sample 0 and of the last sample
  };
  auto fixture = [](const char* window, int frames, const char* photometric = "MONOCHROME2") {
    DicomFixture s;
    s.window = window;
    s.frames = frames;
    s.photometric = photometric;
    return s;
  };
  // Samples run 1000 + 100 * frame + 10 * i; windows map linearly as DICOM defines
  // (center - 0.5 and width - 1).
  const std::vector<Case> cases = {
      {"value range", fixture(nullptr, 1), 0, 0, 255},
      {"window over the lower half", fixture("1020\\41", 1), 0, 3, 255},
      {"window wider than the data", fixture("1035\\1000", 1), 0, 118, 136},
      {"third frame", fixture(nullptr, 3), 2, 0, 255},
      {"inverted", fixture(nullptr, 1, "MONOCHROME1"), 0, 255, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Samples run 1000 to 1070 per frame. Window 1020\\41 ramps from 999.5 to 1039.5, so 1000
    // gives ((1000 - 1019.5) / 40 + 0.5) * 255, about 3; window 1035\\1000 gives 1000 as (-34.5 /
    // 999 + 0.5) * 255, about 118.7. Frame 2 spans 1200 to 1270 yet must still reach 0 and 255, so
    // the stretch uses the range of the frame read.
    const Bytes file = WriteDicom(dir.File("mono.dcm"), c.fixture,
                                  [](int frame, int i) { return 1000 + 100 * frame + 10 * i; });
    auto reader = MakeDicomReader();
    EXPECT_EQ(reader->FrameCount(View(file)), c.fixture.frames);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*reader, file, bitmap, params, c.frame));
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::pf24RGB);
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(params.SourceHeight, 2);
    // Only green is compared, within 2 levels.
    EXPECT_NEAR(PixelAt(bitmap, 0, 0).g, c.first, 2);
    EXPECT_NEAR(PixelAt(bitmap, 3, 1).g, c.last, 2);
    // A frame index equal to the frame count is one past the last and must be refused.
    EXPECT_FALSE(ReadFrame(*reader, file, bitmap, params, c.fixture.frames));
  }
}

TEST(DicomReader, ColourAndJpegBaseline) {
  TempDir dir;
  DicomFixture rgb;
  rgb.bitsAllocated = rgb.bitsStored = 8;
  rgb.samples = 3;
  rgb.photometric = "RGB";
  rgb.width = rgb.height = 16;
  // Left half red, right half blue.
  const auto colour = [](int, int i) {
    const int pixel = i / 3, channel = i % 3;
    const bool left = pixel % 16 < 8;
    return channel == 0 ? (left ? 250 : 0) : channel == 2 ? (left ? 0 : 250) : 0;
  };
  // The same picture is written uncompressed and as lossy JPEG, so the checks allow wide margins
  // and sample columns 2 and 13, away from the colour edge between columns 7 and 8.
  for (E_TransferSyntax syntax : {EXS_LittleEndianExplicit, EXS_JPEGProcess1}) {
    SCOPED_TRACE(syntax);
    rgb.syntax = syntax;
    const Bytes file = WriteDicom(dir.File("rgb.dcm"), rgb, colour);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeDicomReader(), file, bitmap, params));
    const Rgb left = PixelAt(bitmap, 2, 2), right = PixelAt(bitmap, 13, 2);
    EXPECT_GT(left.r, 200) << left;
    EXPECT_LT(left.b, 50) << left;
    EXPECT_GT(right.b, 200) << right;
    EXPECT_LT(right.r, 50) << right;
  }
}

// A Part 10 file written byte by byte, so that the pixel data is laid out
// as the standard says rather than as the library under test would.
Bytes RawDicom(bool bigEndian, int bits, int width, int height,
               const std::vector<uint32_t>& samples) {
  // A 128-byte zero preamble followed by the DICM prefix.
  Bytes b(128, 0);
  Append(b, "DICM");
  // Writes an explicit-VR element: group, element, two VR characters, then a 16-bit length, or for
  // OB and OW two zero bytes and a 32-bit length.
  auto element = [](Bytes& out, bool big, uint16_t group, uint16_t number, const char* vr,
                    const Bytes& value) {
    auto u16 = [&](uint32_t v) { big ? PutBE16(out, v) : PutLE16(out, v); };
    auto u32 = [&](uint32_t v) { big ? PutBE32(out, v) : PutLE32(out, v); };
    u16(group);
    u16(number);
    Append(out, vr);
    const std::string kind = vr;
    if (kind == "OB" || kind == "OW") {
      u16(0);
      u32(static_cast<uint32_t>(value.size()));
    } else {
      u16(static_cast<uint32_t>(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
  };
  // Pads odd-length strings with a zero byte so every value length is even.
  auto text = [](std::string v) {
    if (v.size() % 2) v.push_back('\0');
    return Bytes(v.begin(), v.end());
  };
  auto us = [&](bool big, uint32_t v) {
    Bytes out;
    big ? PutBE16(out, v) : PutLE16(out, v);
    return out;
  };
  // The meta group is always little endian; its group length (0002,0000) must count the meta bytes
  // that follow, so they are built first and written after it.
  Bytes meta;
  element(meta, false, 0x0002, 0x0001, "OB", {0, 1});
  element(meta, false, 0x0002, 0x0002, "UI", text("1.2.840.10008.5.1.4.1.1.7"));
  element(meta, false, 0x0002, 0x0003, "UI", text("1.2.3.4.5"));
  // The transfer syntax, explicit VR big or little endian, sets the byte order of every element
  // after the meta group.
  element(meta, false, 0x0002, 0x0010, "UI",
          text(bigEndian ? "1.2.840.10008.1.2.2" : "1.2.840.10008.1.2.1"));
  Bytes length;
  PutLE32(length, static_cast<uint32_t>(meta.size()));
  element(b, false, 0x0002, 0x0000, "UL", length);
  b.insert(b.end(), meta.begin(), meta.end());
  const bool big = bigEndian;
  element(b, big, 0x0008, 0x0016, "UI", text("1.2.840.10008.5.1.4.1.1.7"));
  element(b, big, 0x0008, 0x0018, "UI", text("1.2.3.4.5"));
  element(b, big, 0x0028, 0x0002, "US", us(big, 1));
  element(b, big, 0x0028, 0x0004, "CS", text("MONOCHROME2"));
  element(b, big, 0x0028, 0x0010, "US", us(big, height));
  element(b, big, 0x0028, 0x0011, "US", us(big, width));
  // Bits allocated and bits stored both equal bits, with high bit bits - 1 and unsigned samples.
  element(b, big, 0x0028, 0x0100, "US", us(big, bits));
  element(b, big, 0x0028, 0x0101, "US", us(big, bits));
  element(b, big, 0x0028, 0x0102, "US", us(big, bits - 1));
  element(b, big, 0x0028, 0x0103, "US", us(big, 0));
  Bytes pixels;
  for (uint32_t v : samples) {
    if (bits == 32) {
      big ? PutBE32(pixels, v) : PutLE32(pixels, v);
    } else {
      big ? PutBE16(pixels, v) : PutLE16(pixels, v);
    }
  }
  // Pixel data goes last as OW with a 32-bit length, whatever the sample width.
  element(b, big, 0x7FE0, 0x0010, "OW", pixels);
  return b;
}

// Samples of 16 and 32 bits in either byte order, stretched over the range
// present. The frame is larger than what is read with the header, as a
// real one is.
TEST(DicomReader, WideSamplesInEitherByteOrder) {
  const int width = 64, height = 32, count = width * height;
  for (const bool bigEndian : {false, true}) {
    for (const int bits : {16, 32}) {
      SCOPED_TRACE(testing::Message() << (bigEndian ? "big" : "little") << " endian " << bits);
      // The steps keep the largest sample in range: 2047 * 32 = 65504 fits in 16 bits, and 2047 *
      // 0x00102030, about 2.16e9, fits in 32.
      const uint32_t step = bits == 32 ? 0x00102030u : 32u;
      std::vector<uint32_t> samples;
      for (uint32_t i = 0; i < count; ++i) samples.push_back(i * step);
      Bitmap bitmap;
      ImageParams params;
      ASSERT_TRUE(ReadFrame(*MakeDicomReader(), RawDicom(bigEndian, bits, width, height, samples),
                            bitmap, params));
      int wrong = 0;
      for (int i = 0; i < count; ++i) {
        // Samples rise linearly, so after stretching sample i should be 255 * i / 2047 rounded to
        // nearest; adding (count - 1) / 2 = 1023 before dividing does the rounding, and one level
        // of difference is allowed.
        const int want = (255 * i + (count - 1) / 2) / (count - 1);
        if (std::abs(PixelAt(bitmap, i % width, i / width).g - want) > 1) ++wrong;
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(DicomReader, DamagedFilesFail) {
  TempDir dir;
  DicomFixture s;
  s.width = s.height = 32;
  // A 32 x 32 image of samples 0 to 1023, so its 2048 bytes of pixel data are long enough that
  // cutting 100 bytes stays inside them.
  const Bytes good = WriteDicom(dir.File("a.dcm"), s, [](int, int i) { return i; });
  std::vector<Bytes> bad;
  bad.emplace_back(good.begin(), good.end() - 100);  // pixel data cut
  // 140 bytes stop just past the preamble and DICM (132 bytes), inside the meta group; the next
  // entry has a valid preamble and DICM followed only by 40 'x' bytes.
  bad.emplace_back(good.begin(), good.begin() + 140);
  bad.push_back(FromText(std::string(128, '\0') + "DICM" + std::string(40, 'x')));
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bitmap;
    ImageParams params;
    EXPECT_FALSE(ReadFrame(*MakeDicomReader(), bad[i], bitmap, params));
  }
  Bitmap bitmap;
  ImageParams params;
  EXPECT_TRUE(ReadFrame(*MakeDicomReader(), good, bitmap, params));
  // Passing 32 * 32 - 1, one less than the pixel count, as the last argument must make this same
  // readable file fail.
  EXPECT_FALSE(ReadFrame(*MakeDicomReader(), good, bitmap, params, 0, 32 * 32 - 1));
}

// DCMTK's scan of a JPEG fragment for its bit depth never moves past a TEM
// marker; such a fragment must fail, not hang.
TEST(DicomReader, JpegFragmentThatStallsTheBitDepthScanFails) {
  TempDir dir;
  DicomFixture s;
  s.width = s.height = 16;
  s.syntax = EXS_JPEGProcess1;
  Bytes file = WriteDicom(dir.File("jpeg.dcm"), s, [](int, int i) { return i; });
  Bitmap bitmap;
  ImageParams params;
  // The unaltered file reads correctly, so the failure below comes only from the changed marker.
  ASSERT_TRUE(ReadFrame(*MakeDicomReader(), file, bitmap, params));
  const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
  // SOI is FF D8 and the next marker begins with FF, so at[3] is that marker's code byte.
  const auto at = std::search(file.begin(), file.end(), std::begin(soi), std::end(soi));
  ASSERT_NE(at, file.end());
  at[3] = 0x01;  // the marker after SOI becomes TEM
  EXPECT_FALSE(ReadFrame(*MakeDicomReader(), file, bitmap, params));
}

// Compressed colour files made for this project (tests/data/dicom), against
// the pixels they were made from or, for lossy JPEG, Pillow's decode.
TEST(DicomReader, CompressedColourFilesMatchAnIndependentDecode) {
  struct Case {
    const char* file;
    const char* reference;
    int tolerance;  // lossy JPEG: another decoder's upsampling and rounding
  };
  const Case cases[] = {{"jpeg_baseline_colour.dcm", "jpeg_baseline_colour.rgb", 3},
                        {"jpeg_baseline_colour_no_arrangement.dcm", "jpeg_baseline_colour.rgb", 3},
                        {"jpegls_lossless_colour.dcm", "jpegls_lossless_colour.rgb", 0},
                        {"jpeg2000_lossless_colour.dcm", "source.rgb", 0}};
  const std::string dir = PICTAVO_TEST_DATA_DIR "/dicom/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // References are 24 x 16 RGB bytes in row order; worst keeps the largest channel difference
    // over all pixels.
    const Bytes expected = ReadFileBytes(dir + c.reference);
    Bitmap bitmap;
    ImageParams params;
    ASSERT_TRUE(ReadFrame(*MakeDicomReader(), ReadFileBytes(dir + c.file), bitmap, params));
    ASSERT_EQ(bitmap.Width(), 24);
    ASSERT_EQ(bitmap.Height(), 16);
    ASSERT_EQ(expected.size(), 24u * 16 * 3);
    int worst = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 24; ++x) {
        const uint8_t* e = &expected[(static_cast<size_t>(y) * 24 + x) * 3];
        const Rgb got = PixelAt(bitmap, x, y);
        worst = std::max(
            {worst, std::abs(got.r - e[0]), std::abs(got.g - e[1]), std::abs(got.b - e[2])});
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

// Frames of compressed files found through the offset table or, without
// one and with more fragments than frames, by the code streams' own start
// and end markers. The JPEG 2000 files' first frame is split over
// fragments and their second is the picture upside down; the JPEG file
// holds one stream twice, each split in two.
TEST(DicomReader, FramesAreFoundWithOrWithoutAnOffsetTable) {
  struct Case {
    const char* file;
    const char* reference;
    bool secondFlipped;
    int tolerance;  // lossy JPEG: another decoder's upsampling and rounding
  };
  const Case cases[] = {
      {"jpeg2000_two_frames.dcm", "source.rgb", true, 0},
      {"jpeg2000_no_offset_table.dcm", "source.rgb", true, 0},
      {"jpeg_baseline_no_offset_table.dcm", "jpeg_baseline_colour.rgb", false, 3},
  };
  const std::string dir = PICTAVO_TEST_DATA_DIR "/dicom/";
  for (const Case& c : cases) {
    const Bytes source = ReadFileBytes(dir + c.reference);
    ASSERT_EQ(source.size(), 24u * 16 * 3);
    const Bytes file = ReadFileBytes(dir + c.file);
    // Both frames must be counted in every file, including those without an offset table.
    EXPECT_EQ(MakeDicomReader()->FrameCount({file.data(), file.size()}), 2) << c.file;
    for (int frame = 0; frame < 2; ++frame) {
      SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(frame));
      Bitmap bitmap;
      ImageParams params;
      ASSERT_TRUE(ReadFrame(*MakeDicomReader(), file, bitmap, params, frame));
      ASSERT_EQ(bitmap.Width(), 24);
      ASSERT_EQ(bitmap.Height(), 16);
      int worst = 0;
      for (int y = 0; y < 16; ++y) {
        // For the JPEG 2000 files, frame 1 is compared against the reference rows in reverse
        // order.
        const int sourceRow = frame == 1 && c.secondFlipped ? 15 - y : y;
        for (int x = 0; x < 24; ++x) {
          const uint8_t* e = &source[(static_cast<size_t>(sourceRow) * 24 + x) * 3];
          const Rgb got = PixelAt(bitmap, x, y);
          worst = std::max(
              {worst, std::abs(got.r - e[0]), std::abs(got.g - e[1]), std::abs(got.b - e[2])});
        }
      }
      EXPECT_LE(worst, c.tolerance);
    }
  }
}

}  // namespace
}  // namespace pictavo::test

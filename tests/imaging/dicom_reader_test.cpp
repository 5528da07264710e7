#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/formats_test_util.h"
#include "support/test_support.h"

namespace pictavo::test {
namespace {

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
  if (s.frames > 1) d->putAndInsertString(DCM_NumberOfFrames, std::to_string(s.frames).c_str());
  if (s.window) {
    const std::string w = s.window;
    d->putAndInsertString(DCM_WindowCenter, w.substr(0, w.find('\\')).c_str());
    d->putAndInsertString(DCM_WindowWidth, w.substr(w.find('\\') + 1).c_str());
  }
  const size_t count = static_cast<size_t>(s.width) * s.height * s.samples * s.frames;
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
  if (s.syntax == EXS_JPEGProcess1) {
    DJEncoderRegistration::registerCodecs();
    DJ_RPLossy quality(95);
    EXPECT_TRUE(d->chooseRepresentation(EXS_JPEGProcess1, &quality).good());
  }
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
    EXPECT_NEAR(PixelAt(bitmap, 0, 0).g, c.first, 2);
    EXPECT_NEAR(PixelAt(bitmap, 3, 1).g, c.last, 2);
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

TEST(DicomReader, DamagedFilesFail) {
  TempDir dir;
  DicomFixture s;
  s.width = s.height = 32;
  const Bytes good = WriteDicom(dir.File("a.dcm"), s, [](int, int i) { return i; });
  std::vector<Bytes> bad;
  bad.emplace_back(good.begin(), good.end() - 100);  // pixel data cut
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
  ASSERT_TRUE(ReadFrame(*MakeDicomReader(), file, bitmap, params));
  const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
  const auto at = std::search(file.begin(), file.end(), std::begin(soi), std::end(soi));
  ASSERT_NE(at, file.end());
  at[3] = 0x01;  // the marker after SOI becomes TEM
  EXPECT_FALSE(ReadFrame(*MakeDicomReader(), file, bitmap, params));
}

}  // namespace
}  // namespace pictavo::test

// The readers of the rarely used formats come from a module opened on first
// use. This suite links only the core, as the programs do, so every read of
// those formats here goes through the module.
#include "imaging/format_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "imaging/image_reader.h"

namespace pictavo::test {
namespace {

// Reads this process's memory map line by line and reports whether any line contains the name. If
// the file cannot be opened, the loop never runs and the answer is false.
bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

const std::string kDicomDir = PICTAVO_TEST_DATA_DIR "/dicom/";

TEST(FormatModule, OpensOnTheFirstReadOfOneOfItsFormatsOnly) {
  if (!FormatsLoadOnDemand()) GTEST_SKIP() << "this build links the readers in";
  ASSERT_FALSE(FormatModulePath().empty()) << "the module was not built";
  // Both must be unmapped before the first read, so no earlier code in this process may have read
  // one of the module's formats.
  ASSERT_FALSE(Mapped("pictavo-formats.so"));
  ASSERT_FALSE(Mapped("libdcmdata"));

  // Knowing the module's formats by name does not open it.
  EXPECT_TRUE(IsReadableFile("scan.dcm", false));
  EXPECT_TRUE(IsReadableFile("photo.heic", false));
  EXPECT_TRUE(IsReadableFile("photo.jxr", false));
  EXPECT_FALSE(Mapped("pictavo-formats.so"));

  Bitmap bitmap;
  ImageParams params;
  const auto error = LoadImageFile(bitmap, kDicomDir + "jpeg_baseline_colour.dcm", params, true);
  ASSERT_FALSE(error) << error->Detail;
  EXPECT_EQ(bitmap.Width(), 24);
  EXPECT_EQ(bitmap.Height(), 16);
  // The DICOM read left both the module and libdcmdata mapped.
  EXPECT_TRUE(Mapped("pictavo-formats.so"));
  EXPECT_TRUE(Mapped("libdcmdata"));
}

TEST(FormatModule, ReadsFramesAndCountsThroughTheModule) {
  EXPECT_EQ(FrameCount(kDicomDir + "jpeg2000_two_frames.dcm"), 2);
  // One cursor serves both frames, loading the same file each time with a different FrameIndex.
  FrameCursor cursor;
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    Bitmap bitmap;
    ImageParams params;
    params.FrameIndex = frame;
    const auto error = cursor.Load(bitmap, kDicomDir + "jpeg2000_two_frames.dcm", params);
    ASSERT_FALSE(error) << error->Detail;
    EXPECT_EQ(bitmap.Width(), 24);
    EXPECT_EQ(bitmap.Height(), 16);
  }
}

TEST(FormatModule, MakesTheReadersOfItsFormatsAndNoOthers) {
  const FormatId own[] = {FormatId::Dicom,     FormatId::Wmf,    FormatId::Emf,
                          FormatId::CameraRaw, FormatId::JpegXr, FormatId::Heif};
  for (const FormatId id : own) {
    // The numeric id names the failing format in the trace.
    SCOPED_TRACE(static_cast<int>(id));
    EXPECT_TRUE(ReadsInModule(id));
    EXPECT_NE(MakeReaderFor(static_cast<int>(id)), nullptr);
  }
  // For core formats the module makes no reader, yet MakeReaderFor still returns one.
  const FormatId others[] = {FormatId::Jpeg, FormatId::Tiff, FormatId::Png, FormatId::Webp};
  for (const FormatId id : others) {
    SCOPED_TRACE(static_cast<int>(id));
    EXPECT_FALSE(ReadsInModule(id));
    EXPECT_EQ(MakeModuleReader(id), nullptr);
    EXPECT_NE(MakeReaderFor(static_cast<int>(id)), nullptr);
  }
}

}  // namespace
}  // namespace pictavo::test

/*
 * Checks the shared FileFormatRegistry: the order and codes of its rows, the camera raw row's
 * extension list, lookup through FormatFromExtension, and which file names IsReadableFile accepts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/file_format_registry.h"
#include "imaging/image_reader.h"

namespace pictavo {
namespace {

TEST(LoaderRegistry, RowsComeInRegistrationOrder) {
  std::vector<int> codes;
  for (const auto& entry : FileFormatRegistry::Instance().Entries())
    codes.push_back(entry.TypeCode);
  // Rows of optional decoders (29, 32, 33, 34) appear only when built in.
  std::vector<int> fixed;
  for (int code : codes) {
    if (code != 29 && code != 32 && code != 33 && code != 34) fixed.push_back(code);
  }
  const std::vector<int> expected = {1,  2,  3,  4,  5,  21, 6,  7,  8,  28, 9, 10,
                                     11, 12, 16, 13, 14, 17, 18, 19, 20, 24, 31};
  // The whole sequence is compared, so the places of 21 after 5, 28 after 8 and 16 before 13 are
  // checked as well as the set of codes.
  EXPECT_EQ(fixed, expected);
  EXPECT_EQ(FileFormatRegistry::Instance().FindByCode(99), nullptr);
}

TEST(LoaderRegistry, CameraRawRowListsItsExtensionsWithoutWildcards) {
  const FileFormatInfo* raw = FileFormatRegistry::Instance().FindByCode(20);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->Description, "Camera Raw Image");
  // ExtensionList is separated by semicolons, so 35 separators mean 36 extensions.
  EXPECT_EQ(std::count(raw->ExtensionList.begin(), raw->ExtensionList.end(), ';') + 1, 36);
  EXPECT_EQ(raw->ExtensionList.find('*'), std::string::npos);
  // Matching ignores case: lower-case nef and upper-case 3FR both match.
  EXPECT_TRUE(raw->HasExtension("nef"));
  EXPECT_TRUE(raw->HasExtension("3FR"));
}

TEST(LoaderRegistry, FormatFromExtension) {
  struct Case {
    const char* extension;
    int code;  // 0: none
  };
  // A leading dot and letter case are ignored. An empty name, a lone dot, a trailing semicolon, a
  // prefix such as ti, and video extensions all give no row.
  const Case cases[] = {
      {"tif", 1},  {".TIFF", 1}, {"g3f", 1},  {"jfif", 3}, {"JPE", 3},  {"dib", 5},  {"rle", 5},
      {"png", 8},  {"v2", 28},   {"pix", 11}, {"pbm", 12}, {"j2c", 14}, {"eps", 17}, {"pdf", 18},
      {"dcx", 19}, {"dng", 20},  {"psb", 24}, {"svg", 31}, {"", 0},     {".", 0},    {"tif;", 0},
      {"xyz", 0},  {"avi", 0},   {"ti", 0},   {"pnm", 12}, {".PNM", 12}};
  for (const auto& c : cases) {
    const FileFormatInfo* entry = FormatFromExtension(c.extension);
    EXPECT_EQ(entry ? entry->TypeCode : 0, c.code) << c.extension;
  }
}

TEST(LoaderRegistry, IsReadableFile) {
  struct Case {
    const char* name;
    bool acceptVideo;
    bool readable;
  };
  // pdf, svg and eps have registry rows yet are not readable here, and video names count only with
  // acceptVideo set. The extension comes from the last path part, so /a.png/b and dir.d/noext have
  // none.
  const Case cases[] = {
      {"scan.TIF", false, true}, {"photo.jfif", false, true},     {"clip.wmv", false, false},
      {"clip.wmv", true, true},  {"movie.AVI", false, false},     {"movie.mpeg", true, true},
      {"doc.pdf", false, false}, {"vector.svg", false, false},    {"print.eps", false, false},
      {"raw.CR2", false, true},  {"dir.d/noext", false, false},   {"/a.png/b", false, false},
      {"icon.ico", false, true}, {"archive.tar.gz", false, false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsReadableFile(c.name, c.acceptVideo), c.readable) << c.name;
}

}  // namespace
}  // namespace pictavo

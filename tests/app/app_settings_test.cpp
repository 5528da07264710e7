/*
 * Tests how AppSettings are loaded from, saved to and located as an INI file. Each test, and each
 * row of a table-driven test, gets its own temporary folder, so no file carries over between
 * cases. The table rows also pass their name to SCOPED_TRACE or the failure message, so a failure
 * names its row. The tests pin down the defaults, how out-of-range or malformed values are clamped
 * or replaced, the exact text and key order that SaveAppSettings writes, that sections and keys it
 * does not own survive a save, and how the file's location is chosen.
 */
#include "app/app_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ini_profile.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Adapts text to the byte-vector form that WriteFileBytes takes.
void WriteText(const std::string& path, const std::string& text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A path with no file must load without error and give these defaults. Later rows rely on these
// values as the fallbacks, for example Cop 4 and Margin 1.0.
TEST(AppSettings, FirstStartWithoutTheFileGivesTheDefaults) {
  test::TempDir dir;
  const AppSettings s = LoadAppSettings(dir.File("Options.ini"));
  EXPECT_EQ(s.Language, "English");
  EXPECT_EQ(s.CurPath, "");
  EXPECT_EQ(s.Cop, 4);   // JPEG
  EXPECT_EQ(s.Size, 4);  // A4
  EXPECT_FALSE(s.Hor);
  EXPECT_EQ(s.Scale, 100);
  EXPECT_EQ(s.Width, 595);
  EXPECT_EQ(s.Height, 842);
  EXPECT_EQ(s.Pos, 4);
  EXPECT_EQ(s.Merge, 0);
  EXPECT_EQ(s.Margin, 1.0);
  EXPECT_EQ(s.JPEGQuality, 20);
  EXPECT_FALSE(s.PageNumber);
  EXPECT_EQ(s.JPEGMemory, 256);
}

TEST(AppSettings, ValuesAreReadClampedOrDefaulted) {
  struct Case {
    const char* name;
    const char* option;  // lines of [OPTION]
    void (*check)(const AppSettings&);
  };
  // The rows show the loading rules. Scale is clamped to 1..100, Margin to at most 10.0,
  // JPEGQuality to at least 0, and JPEGMemory to 0..kJpegMemoryMax. Margin accepts a decimal
  // comma. Pos and a custom size are kept as read. A non-number, or an integer with trailing text
  // such as "3x", falls back to the default and is not partly parsed. Any non-zero integer is
  // true, and keys match regardless of letter case.
  const Case cases[] = {
      {"custom size kept as read", "Size=13\nWidth=400\nHeight=300",
       [](const AppSettings& s) {
         EXPECT_EQ(s.Size, 13);
         EXPECT_EQ(s.Width, 400);
         EXPECT_EQ(s.Height, 300);
       }},
      {"scale above its range", "Scale=500", [](const AppSettings& s) { EXPECT_EQ(s.Scale, 100); }},
      {"scale below its range", "Scale=0", [](const AppSettings& s) { EXPECT_EQ(s.Scale, 1); }},
      {"margin above its range", "Margin=25",
       [](const AppSettings& s) { EXPECT_EQ(s.Margin, 10.0); }},
      {"margin with a decimal comma", "Margin=1,5",
       [](const AppSettings& s) { EXPECT_EQ(s.Margin, 1.5); }},
      {"margin that is no number", "Margin=wide",
       [](const AppSettings& s) { EXPECT_EQ(s.Margin, 1.0); }},
      {"quality below its range", "JPEGQuality=-5",
       [](const AppSettings& s) { EXPECT_EQ(s.JPEGQuality, 0); }},
      {"memory for JPEG decodes below its range", "JPEGMemory=-1",
       [](const AppSettings& s) { EXPECT_EQ(s.JPEGMemory, 0); }},
      {"memory for JPEG decodes above its range", "JPEGMemory=99999999",
       [](const AppSettings& s) { EXPECT_EQ(s.JPEGMemory, kJpegMemoryMax); }},
      {"anchor outside the list kept", "Pos=12",
       [](const AppSettings& s) { EXPECT_EQ(s.Pos, 12); }},
      {"any non-zero integer is true", "Hor=2\nPageNumber=-1",
       [](const AppSettings& s) {
         EXPECT_TRUE(s.Hor);
         EXPECT_TRUE(s.PageNumber);
       }},
      {"boolean that is no integer", "Hor=yes", [](const AppSettings& s) { EXPECT_FALSE(s.Hor); }},
      {"integer with trailing text", "Cop=3x", [](const AppSettings& s) { EXPECT_EQ(s.Cop, 4); }},
      {"keys in another letter case", "cop=2\nMERGE=5",
       [](const AppSettings& s) {
         EXPECT_EQ(s.Cop, 2);
         EXPECT_EQ(s.Merge, 5);
       }},
      {"folder with blanks and non-ASCII", "CurPath=/home/ana/Fotos de férias/",
       [](const AppSettings& s) { EXPECT_EQ(s.CurPath, "/home/ana/Fotos de férias/"); }},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // Each row's lines are placed under a single [OPTION] header.
    WriteText(dir.File("Options.ini"), std::string("[OPTION]\n") + c.option + "\n");
    // The trace is set before the check runs, so every EXPECT failure inside the row's check is
    // labelled with the row name.
    SCOPED_TRACE(c.name);
    c.check(LoadAppSettings(dir.File("Options.ini")));
  }
}

// ListIndexOrNone(index, count) returns the index only when 0 ≤ index < count and -1 otherwise. A
// count of 0 therefore never selects anything.
TEST(AppSettings, ListIndexOutsideItsListSelectsNothing) {
  EXPECT_EQ(ListIndexOrNone(12, 9), -1);
  EXPECT_EQ(ListIndexOrNone(-1, 9), -1);
  EXPECT_EQ(ListIndexOrNone(8, 9), 8);
  EXPECT_EQ(ListIndexOrNone(0, 0), -1);
}

// The expected text fixes the [LANGUAGE] section first, then every [OPTION] key in a fixed order.
// Booleans are written as 0 and 1, Pos = -1 is written unchanged, and the margin is written as
// 2.5.
TEST(AppSettings, SaveWritesEveryKeyInOrder) {
  test::TempDir dir;
  const std::string path = dir.File("Options.ini");
  AppSettings s;
  s.Pos = -1;  // an anchor list without a selection
  s.Margin = 2.5;
  ASSERT_TRUE(SaveAppSettings(path, s));
  EXPECT_EQ(test::ReadFileText(path),
            "[LANGUAGE]\nDefault=English\n"
            "[OPTION]\nCurPath=\nCop=4\nHor=0\nSize=4\nScale=100\nWidth=595\nHeight=842\n"
            "Pos=-1\nMerge=0\nMargin=2.5\nJPEGQuality=20\nPageNumber=0\nJPEGMemory=256\n");
}

// Unknown sections and the unknown Extra key inside [OPTION] must survive the save.
TEST(AppSettings, SaveKeepsSectionsAndKeysOfOtherOwners) {
  test::TempDir dir;
  const std::string path = dir.File("Options.ini");
  WriteText(path, "[TIMES]\nCount=7\n\n[OPTION]\nSize=13\nExtra=kept\n\n[DONATE]\nServiceUrl=x\n");
  AppSettings s = LoadAppSettings(path);
  s.Size = 2;
  ASSERT_TRUE(SaveAppSettings(path, s));
  const IniProfile saved = IniProfile::Load(path);
  EXPECT_EQ(saved.ReadInteger("TIMES", "Count", 0), 7);
  EXPECT_EQ(saved.ReadString("OPTION", "Extra", ""), "kept");
  EXPECT_EQ(saved.ReadString("DONATE", "ServiceUrl", ""), "x");
  EXPECT_EQ(saved.ReadInteger("OPTION", "Size", 0), 2);
  // rfind with position 0 checks that the file starts with this text. This proves that the order
  // of sections and keys and the blank line are kept, and that Size was replaced where it stood.
  EXPECT_EQ(test::ReadFileText(path).rfind("[TIMES]\nCount=7\n\n[OPTION]\nSize=2\nExtra=kept\n", 0),
            0u);
}

// The folder contains a space, non-ASCII characters and '=', so the value must be read whole up to
// the end of the line and not split at the '='.
TEST(AppSettings, SavedValuesReadBackUnchanged) {
  test::TempDir dir;
  const std::string path = dir.File("Options.ini");
  AppSettings s;
  s.Language = "Chinese";
  s.CurPath = "/tmp/图片 = scans";
  s.Cop = 5;
  s.Size = 13;
  s.Hor = true;
  s.Scale = 35;
  s.Width = 400;
  s.Height = 300;
  s.Pos = 8;
  s.Merge = 15;
  s.Margin = 0.5;
  s.JPEGQuality = 90;
  s.PageNumber = true;
  s.JPEGMemory = 64;
  ASSERT_TRUE(SaveAppSettings(path, s));
  const AppSettings r = LoadAppSettings(path);
  EXPECT_EQ(r.Language, s.Language);
  EXPECT_EQ(r.CurPath, s.CurPath);
  EXPECT_EQ(r.Cop, s.Cop);
  EXPECT_EQ(r.Size, s.Size);
  EXPECT_EQ(r.Hor, s.Hor);
  EXPECT_EQ(r.Scale, s.Scale);
  EXPECT_EQ(r.Width, s.Width);
  EXPECT_EQ(r.Height, s.Height);
  EXPECT_EQ(r.Pos, s.Pos);
  EXPECT_EQ(r.Merge, s.Merge);
  EXPECT_EQ(r.Margin, s.Margin);
  EXPECT_EQ(r.JPEGQuality, s.JPEGQuality);
  EXPECT_EQ(r.PageNumber, s.PageNumber);
  EXPECT_EQ(r.JPEGMemory, s.JPEGMemory);
}

// Written through, this line break would plant a second [OPTION] header and a Size=0 line. The
// test requires that the path reads back empty and that Size keeps its default of 4.
TEST(AppSettings, FolderNameWithALineBreakIsNotStored) {
  test::TempDir dir;
  const std::string path = dir.File("Options.ini");
  AppSettings s;
  s.CurPath = "/tmp/a\n[OPTION]\nSize=0";
  ASSERT_TRUE(SaveAppSettings(path, s));
  const AppSettings r = LoadAppSettings(path);
  EXPECT_EQ(r.CurPath, "");
  EXPECT_EQ(r.Size, 4);
}

// A missing parent folder must make SaveAppSettings return false and not throw.
TEST(AppSettings, UnwritablePlaceReportsFailure) {
  test::TempDir dir;
  EXPECT_FALSE(SaveAppSettings(dir.File("missing/Options.ini"), AppSettings()));
}

TEST(AppSettings, FileLivesNextToTheProgramOrInTheUserConfigFolder) {
  struct Case {
    const char* name;
    const char* programDir;
    bool writable;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // The rows encode the rules. A writable program folder wins, and a slash is added when missing.
  // Otherwise XDG is used only when it is absolute and non-empty; if not, home/.config is used,
  // with no doubled slash after a home path that ends in one. Both fallbacks add a program
  // subfolder.
  const Case cases[] = {
      {"writable program folder", "/opt/pictavo/", true, "/x", "/home/u",
       "/opt/pictavo/Options.ini"},
      {"program folder without slash", "/opt/pictavo", true, nullptr, "/home/u",
       "/opt/pictavo/Options.ini"},
      {"read-only folder, XDG set", "/usr/bin", false, "/home/u/cfg", "/home/u",
       "/home/u/cfg/Pictavo/Options.ini"},
      {"read-only folder, XDG unset", "/usr/bin", false, nullptr, "/home/u",
       "/home/u/.config/Pictavo/Options.ini"},
      {"relative XDG is ignored", "/usr/bin", false, "cfg", "/home/u",
       "/home/u/.config/Pictavo/Options.ini"},
      {"empty XDG is ignored", "/usr/bin", false, "", "/home/u/",
       "/home/u/.config/Pictavo/Options.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsFilePathFor(c.programDir, c.writable, c.xdg, c.home), c.expected) << c.name;
  }
}

TEST(AppSettings, WritableProgramFolderIsChosen) {
  test::TempDir dir;
  // The real lookup on an existing, writable temporary folder must choose Options.ini inside it.
  EXPECT_EQ(SettingsFilePath(dir.Path()), dir.File("Options.ini"));
}

}  // namespace
}  // namespace pictavo

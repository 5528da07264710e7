/*
 * Exercises IniProfile as a text model. Parse builds it from a string, Find and the typed Read
 * calls look values up, the Write calls edit it, and ToText renders it back, so most cases either
 * check a lookup or compare the rendered text byte for byte. Load, Save and Exists tie a profile
 * to a file, and failures on disk surface as FileError. Together the cases fix the lookup rules,
 * the number readings, and the rule that a write touches only the line or section it concerns.
 */
#include "base/ini_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// Each row parses its own text and looks up one key. std::nullopt means Find must report the key
// as absent, which is not the same as the empty string of the "empty value is a value" row.
TEST(IniProfile, FindsValuesAsTheWindowsProfileFunctionsDo) {
  struct Case {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // In "first of two sections", k sits only under the later "[a]". It is still not found, so only
  // the first header matching "A" without regard to case is searched. In "header without closing
  // bracket", "[A" still opens section A.
  const Case cases[] = {
      {"plain", "[A]\nk=v\n", "A", "k", "v"},
      {"section and key ignore letter case", "[Option]\nCurPath=x\n", "OPTION", "curpath", "x"},
      {"blanks around names and value", "  [ A ]  \n  k  =  v w  \n", "A", "k", "v w"},
      {"value keeps further equals signs", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"empty value is a value", "[A]\nk=\n", "A", "k", ""},
      {"comment line is no key", "[A]\n;k=v\n", "A", "k", std::nullopt},
      {"key of another section", "[A]\nk=v\n[B]\n", "B", "k", std::nullopt},
      {"key before any section", "k=v\n[A]\n", "A", "k", std::nullopt},
      {"first of two keys", "[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"first of two sections", "[A]\nj=1\n[B]\n[a]\nk=2\n", "A", "k", std::nullopt},
      {"header without closing bracket", "[A\nk=v\n", "A", "k", "v"},
      {"line without equals is no key", "[A]\nk\n", "A", "k", std::nullopt},
      {"CRLF line ends", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"byte order mark", "\xEF\xBB\xBF[A]\nk=v", "A", "k", "v"},
      {"UTF-8 text", "[A]\nk=版本 %1\n", "A", "k", "版本 %1"},
      {"missing section", "[A]\nk=v\n", "Z", "k", std::nullopt},
  };
  for (const Case& c : cases) {
    // The row's name goes into the failure message, so a failing row can be identified in the
    // table.
    EXPECT_EQ(IniProfile::Parse(c.text).Find(c.section, c.key), c.value) << c.name;
  }
}

// Quotes are stripped only when the first and last characters are the same quote mark.
TEST(IniProfile, ReadStringDropsOnePairOfMatchingQuotes) {
  const IniProfile profile =
      IniProfile::Parse("[A]\nd=\"x y\"\ns='x'\nmixed=\"x'\none=\"\nin=a\"b\"\n");
  EXPECT_EQ(profile.ReadString("A", "d", "-"), "x y");
  EXPECT_EQ(profile.ReadString("A", "s", "-"), "x");
  // A double quote paired with a single quote is not a matching pair, so the value stays as
  // written.
  EXPECT_EQ(profile.ReadString("A", "mixed", "-"), "\"x'");
  // A lone quote is both the first and the last character, yet it is kept: a pair needs two
  // characters.
  EXPECT_EQ(profile.ReadString("A", "one", "-"), "\"");
  // This value ends with a quote but does not start with one, so nothing is stripped.
  EXPECT_EQ(profile.ReadString("A", "in", "-"), "a\"b\"");
  EXPECT_EQ(profile.ReadString("A", "missing", "-"), "-");
}

// Each value is read both as an integer and as a real. value_or turns a nullopt expectation into
// the fallback, -99 or -0.5, and no row that reads successfully yields either of those numbers.
TEST(IniProfile, NumbersThatDoNotReadGiveTheFallback) {
  struct Case {
    const char* value;
    std::optional<int> integer;
    std::optional<double> real;
  };
  // An integer reads only when it is optionally signed decimal digits, possibly surrounded by
  // blanks, that fit an int. "99999999999" therefore fails as an integer but still reads as a
  // real. A real accepts one decimal point or comma and an exponent, but not inf, nan, hex, or
  // mixed or repeated separators such as "1,5.2".
  const Case cases[] = {
      {"12", 12, 12.0},
      {" -3 ", -3, -3.0},
      {"+7", 7, 7.0},
      {"1.5", std::nullopt, 1.5},
      {"1,5", std::nullopt, 1.5},  // a decimal comma written by another locale
      {"0.25", std::nullopt, 0.25},
      {"1e1", std::nullopt, 10.0},
      {"12abc", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {"99999999999", std::nullopt, 99999999999.0},
      {"1.5.2", std::nullopt, std::nullopt},
      {"1,5,2", std::nullopt, std::nullopt},
      {"1,5.2", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const IniProfile profile = IniProfile::Parse(std::string("[A]\nk=") + c.value + "\n");
    EXPECT_EQ(profile.ReadInteger("A", "k", -99), c.integer.value_or(-99)) << c.value;
    EXPECT_EQ(profile.ReadFloat("A", "k", -0.5), c.real.value_or(-0.5)) << c.value;
  }
}

// ReadBool is true for any nonzero integer, including -1. "yes" is not an integer, so each call
// returns the fallback it was given, as the last two checks show.
TEST(IniProfile, BooleansAreNonZeroIntegers) {
  const IniProfile profile = IniProfile::Parse("[A]\nz=0\no=1\nt=2\nn=-1\ny=yes\n");
  EXPECT_FALSE(profile.ReadBool("A", "z", true));
  EXPECT_TRUE(profile.ReadBool("A", "o", false));
  EXPECT_TRUE(profile.ReadBool("A", "t", false));
  EXPECT_TRUE(profile.ReadBool("A", "n", false));
  EXPECT_TRUE(profile.ReadBool("A", "y", true));
  EXPECT_FALSE(profile.ReadBool("A", "y", false));
}

// The section name matches without regard to case ("w" finds "[W]"). Comment and blank lines are
// skipped. A line without '=' is still listed, with hasEquals false. Keys and values are trimmed,
// values keep any further '=', and the listing stops at the next header.
TEST(IniProfile, ReadSectionListsKeyLinesInOrder) {
  const IniProfile profile =
      IniProfile::Parse("[W]\n; note\nA.Caption = x\n\nCaption=y=z\nloose\n[X]\nB=1\n");
  const auto entries = profile.ReadSection("w");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "A.Caption");
  EXPECT_EQ(entries[0].value, "x");
  EXPECT_EQ(entries[1].key, "Caption");
  EXPECT_EQ(entries[1].value, "y=z");
  EXPECT_EQ(entries[2].key, "loose");
  EXPECT_FALSE(entries[2].hasEquals);
  EXPECT_TRUE(profile.ReadSection("none").empty());
}

// Each row parses `before`, writes one value, and compares the whole rendered text with `after`.
TEST(IniProfile, WritingChangesOnlyWhatItWrites) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  };
  // When the key exists, its line is rewritten and keeps its spelling ("k" stays lowercase though
  // "K" was written). A new key goes after the section's last non-blank line, here after "; tail
  // note" and before the blank line. A missing section is appended at the end. The line-end style
  // and the byte order mark are kept. ";k=old" is not taken for the key.
  const Case cases[] = {
      {"new file", "", "OPTION", "Cop", "4", "[OPTION]\nCop=4\n"},
      {"existing key replaced in place", "[A]\nk=1\nj=2\n", "a", "K", "3", "[A]\nk=3\nj=2\n"},
      {"only the first of two keys", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
      {"new key after the section's last line", "[A]\nj=1\n; tail note\n\n[TIMES]\nCount=7\n", "A",
       "k", "2", "[A]\nj=1\n; tail note\nk=2\n\n[TIMES]\nCount=7\n"},
      {"new section at the end, others kept", "; top\n[TIMES]\nCount=7\nOther=x\n", "OPTION",
       "Size", "13", "; top\n[TIMES]\nCount=7\nOther=x\n[OPTION]\nSize=13\n"},
      {"comment with the key's name untouched", "[A]\n;k=old\n", "A", "k", "new",
       "[A]\n;k=old\nk=new\n"},
      {"CRLF file stays CRLF", "[A]\r\nk=1\r\n", "A", "j", "2", "[A]\r\nk=1\r\nj=2\r\n"},
      {"byte order mark kept", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
      {"empty value", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n"},
  };
  for (const Case& c : cases) {
    IniProfile profile = IniProfile::Parse(c.before);
    profile.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(profile.ToText(), c.after) << c.name;
  }
}

// Each refused write throws std::invalid_argument and leaves the profile untouched, so ToText is
// still empty after all seven attempts.
TEST(IniProfile, RefusesNamesAndValuesTheSyntaxCannotHold) {
  IniProfile profile;
  EXPECT_THROW(profile.WriteString("A", "k", "two\nlines"), std::invalid_argument);
  EXPECT_THROW(profile.WriteString("A", "k=j", "v"), std::invalid_argument);
  EXPECT_THROW(profile.WriteString("A", "", "v"), std::invalid_argument);
  EXPECT_THROW(profile.WriteString("A", ";k", "v"), std::invalid_argument);
  EXPECT_THROW(profile.WriteString("A", "[k", "v"), std::invalid_argument);
  EXPECT_THROW(profile.WriteString("A]", "k", "v"), std::invalid_argument);
  EXPECT_THROW(profile.WriteString("", "k", "v"), std::invalid_argument);
  EXPECT_EQ(profile.ToText(), "");
}

TEST(IniProfile, NumbersWrittenReadBack) {
  IniProfile profile;
  profile.WriteInteger("A", "i", -1);
  profile.WriteBool("A", "b", true);
  profile.WriteFloat("A", "whole", 1.0);
  profile.WriteFloat("A", "half", 2.5);
  profile.WriteFloat("A", "tenth", 0.1);
  // Bools are written as 1 and floats in their shortest form: 1.0 as "1", 0.1 as "0.1".
  EXPECT_EQ(profile.ToText(), "[A]\ni=-1\nb=1\nwhole=1\nhalf=2.5\ntenth=0.1\n");
  const IniProfile again = IniProfile::Parse(profile.ToText());
  EXPECT_EQ(again.ReadInteger("A", "i", 0), -1);
  EXPECT_TRUE(again.ReadBool("A", "b", false));
  // An exact == on 0.1 shows the written text reads back as the same double.
  EXPECT_EQ(again.ReadFloat("A", "tenth", 0), 0.1);
}

// The file is given mode 0640 before it is loaded, and after Save the permission bits must still
// be 0640.
TEST(IniProfile, SaveReplacesTheFileAndKeepsItsMode) {
  test::TempDir dir;
  const std::string path = dir.File("Options.ini");
  test::WriteFileBytes(path, {'[', 'A', ']', '\n', 'k', '=', '1', '\n'});
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  IniProfile profile = IniProfile::Load(path);
  profile.WriteInteger("A", "k", 2);
  profile.Save(path);

  EXPECT_EQ(test::ReadFileText(path), "[A]\nk=2\n");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_TRUE(IniProfile::Exists(path));
  EXPECT_FALSE(IniProfile::Exists(dir.File("none.ini")));
  // Exists is false for a directory as well as for a missing path.
  EXPECT_FALSE(IniProfile::Exists(dir.Path()));
}

TEST(IniProfile, MissingFileLoadsEmptyAndAnUnwritablePlaceThrows) {
  test::TempDir dir;
  // A missing file loads as an empty profile instead of throwing.
  EXPECT_EQ(IniProfile::Load(dir.File("none.ini")).ToText(), "");
  IniProfile profile;
  profile.WriteInteger("A", "k", 1);
  // Saving under a folder that does not exist, or onto a directory, throws FileError.
  EXPECT_THROW(profile.Save(dir.File("no/such/folder/Options.ini")), FileError);
  EXPECT_THROW(profile.Save(dir.Path()), FileError);
}

}  // namespace
}  // namespace pictavo

/*
 * Tests the text side of language support: the Lug.idx index, language names, list values,
 * placeholders, integers, byte decoding and pack parsing. ListLanguages joins the index with the
 * .isl files found in the same folder. LanguagePack::Parse and Load turn a pack's text into
 * Messages and into Sections of component, property and value lines. Messages fall back to
 * built-in texts for keys the pack lacks.
 */
#include "app/language_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace pictavo {
namespace {

using Lines = std::vector<std::string>;

// Writes the bytes unchanged, so a test can put non-UTF-8 pack text, such as GB18030, into a file.
void WriteText(const std::string& path, const std::string& text) {
  test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Carriage returns, spaces and tabs around a name are trimmed and blank lines are dropped; a
// leading UTF-8 byte order mark is removed, and an empty text gives no names.
TEST(LanguageIndex, LinesAreTrimmedAndEmptyOnesSkipped) {
  EXPECT_EQ(ParseLanguageIndex("English\r\n  Chinese \n\n\t\nGerman"),
            (Lines{"English", "Chinese", "German"}));
  EXPECT_EQ(ParseLanguageIndex("\xEF\xBB\xBF"
                               "English\n"),
            (Lines{"English"}));
  EXPECT_EQ(ParseLanguageIndex(""), Lines{});
}

// A usable name starts with an ASCII letter or underscore and goes on with ASCII letters, digits
// or underscores, because it becomes part of a name such as PM_English. A leading digit, a space,
// a non-ASCII letter, a hyphen or the empty name is refused.
TEST(LanguageIndex, NamesMustMakeAComponentName) {
  struct Case {
    const char* name;
    bool usable;
  };
  const Case cases[] = {
      {"English", true}, {"Chinese_Traditional", true},   {"_x", true},       {"Pt2", true},
      {"9Lives", false}, {"Brazilian Portuguese", false}, {"Español", false}, {"de-DE", false},
      {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsUsableLanguageName(c.name), c.usable) << c.name;
}

// Trace: Klingon has no pack, Bad Name and 9Lives have packs but unusable names, and the second
// English is a repeat, so English, Chinese and German remain in index order. FlagIndex counts only
// the kept entries, so German gets 2. The pack and flag paths are built from the name even though
// no .bmp file exists.
TEST(LanguageIndex, OffersListedLanguagesWithAPackInOrder) {
  test::TempDir dir;
  WriteText(dir.File("Lug.idx"), "English\nChinese\nKlingon\nBad Name\n9Lives\nEnglish\nGerman\n");
  for (const char* name : {"English", "Chinese", "Bad Name", "9Lives", "German"})
    WriteText(dir.File(std::string(name) + ".isl"), "[Messages]\n");

  const std::vector<LanguageEntry> languages = ListLanguages(dir.Path());
  ASSERT_EQ(languages.size(), 3u);
  EXPECT_EQ(languages[0].Name, "English");
  EXPECT_EQ(languages[0].FlagIndex, 0);
  EXPECT_EQ(languages[0].PackPath, dir.File("English.isl"));
  EXPECT_EQ(languages[0].FlagPath, dir.File("English.bmp"));
  EXPECT_EQ(languages[1].Name, "Chinese");
  EXPECT_EQ(languages[1].FlagIndex, 1);
  EXPECT_EQ(languages[2].Name, "German");
  EXPECT_EQ(languages[2].FlagIndex, 2);

  // FindLanguage matches names exactly and returns a pointer into the given vector, so the pointer
  // is only valid while that vector lives.
  EXPECT_EQ(FindLanguage(languages, "Chinese"), &languages[1]);
  EXPECT_EQ(FindLanguage(languages, "chinese"), nullptr);
  EXPECT_EQ(FindLanguage(languages, "Klingon"), nullptr);
}

// Without Lug.idx, packs in the folder are ignored, and a folder that does not exist also gives an
// empty list.
TEST(LanguageIndex, MissingIndexOffersNothing) {
  test::TempDir dir;
  WriteText(dir.File("English.isl"), "[Messages]\n");
  EXPECT_TRUE(ListLanguages(dir.Path()).empty());
  EXPECT_TRUE(ListLanguages(dir.File("none")).empty());
}

// Each "||" ends an item, and the empty item after a final "||" is dropped, while empty items
// elsewhere are kept. A single bar is plain text: "|||" gives an empty item, then "|". An empty
// value gives no items at all.
TEST(PackText, ListValuesSplitAtDoubleBars) {
  struct Case {
    const char* value;
    Lines lines;
  };
  const Case cases[] = {
      {"a||b", {"a", "b"}},
      {"a||||b", {"a", "", "b"}},
      {"a||", {"a"}},
      {"a||b||", {"a", "b"}},
      {"||a", {"", "a"}},
      {"a", {"a"}},
      {"a|b", {"a|b"}},
      {"|||", {"", "|"}},
      {"", {}},
      {"None||1 x 2", {"None", "1 x 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitPackList(c.value), c.lines) << c.value;
}

// Every occurrence is replaced, and each search starts again from the beginning: "%%11" becomes
// "%%1", then "%%". A replacement that itself holds the placeholder leaves the text unchanged, and
// so does an empty placeholder.
TEST(PackText, PlaceholderFill) {
  struct Case {
    const char* text;
    const char* placeholder;
    const char* replacement;
    const char* result;
  };
  const Case cases[] = {
      {"版本 %1", "%1", "2.8.0.0", "版本 2.8.0.0"},
      {"Version", "%1", "2.8.0.0", "Version"},
      {"%1 of %1", "%1", "3", "3 of 3"},
      {"v %1", "%1", "a%1b", "v %1"},  // the replacement holds the placeholder
      {"%%11", "%1", "%", "%%"},       // each search starts again at the beginning
      {"x", "", "y", "x"},
      {"", "%1", "y", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FillPlaceholder(c.text, c.placeholder, c.replacement), c.result) << c.text;
}

// Spaces around the number and a sign are accepted; trailing text, empty text or a word gives
// nullopt, which is the case ApplyWindowSection counts as BadInteger.
TEST(PackText, IntegerValues) {
  EXPECT_EQ(ParsePackInteger(" 42 "), 42);
  EXPECT_EQ(ParsePackInteger("-7"), -7);
  EXPECT_EQ(ParsePackInteger("12px"), std::nullopt);
  EXPECT_EQ(ParsePackInteger(""), std::nullopt);
  EXPECT_EQ(ParsePackInteger("wide"), std::nullopt);
}

// Valid UTF-8 is kept, minus a byte order mark. Otherwise the language picks the code page:
// Chinese reads as GB18030, including four-byte sequences, and other languages read as
// Windows-1252. The same bytes therefore give different text for Chinese and for English.
TEST(PackText, CodePagesOtherThanUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* language;
    const char* text;
  };
  const Case cases[] = {
      {"UTF-8 stays", "Größe", "German", "Größe"},
      {"byte order mark dropped",
       "\xEF\xBB\xBF"
       "A",
       "German", "A"},
      {"Windows-1252 for German",
       "Gr\xF6\xDF"
       "e \x80 \x93x\x94",
       "German", "Größe € “x”"},
      {"undefined Windows-1252 byte", "\x81", "French", "\xC2\x81"},
      {"GB18030 for Chinese", "\xB0\xE6\xB1\xBE %1", "Chinese", "版本 %1"},
      {"same bytes for another language", "\xB0\xE6", "English", "°æ"},
      {"four-byte GB18030", "\x81\x30\x81\x30", "Chinese", "\xC2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePackText(c.bytes, c.language), c.text) << c.name;
}

// Overlong forms, surrogates, values past U+10FFFF, cut-short sequences and non-UTF-8 bytes are
// all refused, so GB18030 pack text is not taken for UTF-8.
TEST(PackText, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8("plain 版本 😀"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE7\x89"));          // cut short
  EXPECT_FALSE(IsValidUtf8("\xB0\xE6"));
}

// Keys match without regard to case. A key with an empty value gives the empty text, not the
// default. A missing known key gives its built-in text. A key outside the built-in set is still
// read from the pack. A missing unknown key gives the caller's fallback. The built-in set holds 18
// messages.
TEST(LanguagePackFile, MessagesComeFromThePackOrTheirDefaults) {
  const LanguagePack pack = LanguagePack::Parse(
      "[Messages]\nMS_Info=Information\nms_error=Error\nMS_Tip1=\nMS_Later=Added later\n",
      "English");
  const LanguageMessages messages = pack.Messages();
  EXPECT_EQ(messages.Text("MS_Info"), "Information");
  EXPECT_EQ(messages.Text("MS_Error"), "Error");
  EXPECT_EQ(messages.Text("MS_Tip1"), "");                    // an empty text is a text
  EXPECT_EQ(messages.Text("MS_Tip8"), "边距过大，请修改。");  // missing key: built-in
  EXPECT_EQ(messages.Text("MS_Later"), "Added later");
  EXPECT_EQ(messages.Text("MS_Unknown", "fallback"), "fallback");
  EXPECT_EQ(BuiltInMessages().size(), 18u);
}

// A missing file is reported as not loaded, but it still answers with built-in messages and empty
// sections, and VersionText fills the built-in MS_Ver.
TEST(LanguagePackFile, MissingPackGivesDefaultsAndEmptySections) {
  test::TempDir dir;
  const LanguagePack pack = LanguagePack::Load(dir.File("Klingon.isl"), "Klingon");
  EXPECT_FALSE(pack.Loaded());
  EXPECT_EQ(pack.Messages().Text("MS_Info"), "提示");
  EXPECT_TRUE(pack.Section("FrmPictavo").Lines.empty());
  EXPECT_EQ(VersionText(pack.Messages()), "版本 2.8.0.0");
}

TEST(LanguagePackFile, VersionLineWithAndWithoutPlaceholder) {
  EXPECT_EQ(
      VersionText(LanguagePack::Parse("[Messages]\nMS_Ver=Version %1\n", "English").Messages()),
      "Version 2.8.0.0");
  EXPECT_EQ(VersionText(LanguagePack::Parse("[Messages]\nMS_Ver=Beta\n", "English").Messages()),
            "Beta");
}

// Trace: the header matches without regard to case, and the section reports the name asked for.
// Spaces around names and values are trimmed. A line without a dot, or with nothing before its
// dot, has an empty component, so ".Hint" stays whole as the property. Only the first "=" splits
// the line, giving "a=b". Lines with no "=" or starting with ";" are dropped, and the next header
// ends the section.
TEST(LanguagePackFile, WindowSectionLinesSplitIntoComponentAndProperty) {
  const LanguagePack pack = LanguagePack::Parse(
      "[frmpictavo]\n"
      "BtnConvert.Caption = Convert\n"
      "Caption=Pictavo\n"
      " ComboBoxMerge . Items =\n"
      ".Hint=x\n"
      "LabelVer.Caption=a=b\n"
      "no equals sign\n"
      "; BtnHelp.Caption=commented out\n"
      "[FrmPreview]\n"
      "BtnOk.Caption=OK\n",
      "English");
  const LanguageSection section = pack.Section("FrmPictavo");
  EXPECT_EQ(section.Window, "FrmPictavo");
  struct Expected {
    const char* component;
    const char* property;
    const char* value;
  };
  const Expected expected[] = {{"BtnConvert", "Caption", "Convert"},
                               {"", "Caption", "Pictavo"},
                               {"ComboBoxMerge", "Items", ""},
                               {"", ".Hint", "x"},
                               {"LabelVer", "Caption", "a=b"}};
  ASSERT_EQ(section.Lines.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(section.Lines[i].Component, expected[i].component) << i;
    EXPECT_EQ(section.Lines[i].Property, expected[i].property) << i;
    EXPECT_EQ(section.Lines[i].Value, expected[i].value) << i;
  }
}

// The bytes are not valid UTF-8, so both the message and the window line are decoded as GB18030,
// because the pack is loaded as Chinese.
TEST(LanguagePackFile, ChinesePackInGb18030Reads) {
  test::TempDir dir;
  WriteText(
      dir.File("Chinese.isl"),
      "[Messages]\nMS_Ver=\xB0\xE6\xB1\xBE %1\n[FrmPictavo]\nBtnHelp.Caption=\xB0\xEF\xD6\xFA\n");
  const LanguagePack pack = LanguagePack::Load(dir.File("Chinese.isl"), "Chinese");
  EXPECT_TRUE(pack.Loaded());
  EXPECT_EQ(VersionText(pack.Messages()), "版本 2.8.0.0");
  ASSERT_EQ(pack.Section("FrmPictavo").Lines.size(), 1u);
  EXPECT_EQ(pack.Section("FrmPictavo").Lines[0].Value, "帮助");
}

}  // namespace
}  // namespace pictavo

/*
 * Checks the built-in table of donation texts. There is one row per language, looked up by a whole
 * name with ASCII-only case folding, and English is the fallback. Each row is complete and quotes
 * its own button caption, and Replace changes one row of one instance only.
 */
#include "donate/donate_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pictavo {
namespace {

// Any name that is not a whole row name, including the empty string and Chinese, reads the English
// row.
TEST(DonateTexts, LanguageLookupFoldsAsciiCaseAndFallsBackToEnglish) {
  const DonateTexts texts;
  struct Case {
    const char* language;
    const char* caption;
  };
  const Case cases[] = {
      {"English", "Donate"}, {"ENGLISH", "Donate"},
      {"german", "Spenden"}, {"GeRmAn", "Spenden"},
      {"Spanish", "Donar"},  {"French", "Faire un don"},
      {"Italian", "Dona"},   {"Portuguese", "Doar"},
      {"Chinese", "Donate"},  // Chinese has no row of its own
      {"Klingon", "Donate"}, {"", "Donate"},
      {"Germans", "Donate"},  // whole names only
      {"Germ", "Donate"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts.Text(c.language, DonateText::DonateCaption), c.caption) << c.language;
  }
}

TEST(DonateTexts, FoldingTouchesOnlyAsciiLetters) {
  EXPECT_TRUE(EqualAsciiFolded("PORTUGUESE", "portuguese"));
  EXPECT_FALSE(EqualAsciiFolded("\xC3\x89", "\xC3\xA9"));  // É and é stay apart
  // Folding maps only 'A' to 'Z': non-letters that sit 0x20 apart, such as '[' and '{' or '@' and
  // '`', must stay unequal.
  EXPECT_FALSE(EqualAsciiFolded("[", "{"));                // '[' is 'Z' + 1, not a letter
  EXPECT_FALSE(EqualAsciiFolded("@", "`"));
}

TEST(DonateTexts, EnglishRowIsTheOneGiven) {
  const DonateTexts texts;
  EXPECT_EQ(texts.Text("English", DonateText::PressDonateFirst),
            "Please click the \"Donate\" button, thank you.");
  EXPECT_EQ(texts.Text("English", DonateText::Message),
            "Our software has been free for many years with a good reputation among users. But "
            "we are very poor and need your help. Please kindly help us through the "
            "difficulties.\nThank you my friend, good luck with you!");
  EXPECT_EQ(texts.Text("English", DonateText::DonatedCaption), "I have donated");
  EXPECT_EQ(texts.Text("English", DonateText::WindowCaption), "Make a donation");
}

// Every row names its own "Donate" button in the texts that point at it, keeps
// the message's two lines, and leaves no text empty.
TEST(DonateTexts, EveryRowIsCompleteAndConsistent) {
  const DonateTexts texts;
  const char* rows[] = {"English", "Spanish", "German", "French", "Italian", "Portuguese"};
  // rows lists the languages in row order and needs kLanguageCount entries; Row(name) must return
  // each index, and LanguageName must read the name back.
  for (int r = 0; r < DonateTexts::kLanguageCount; ++r) {
    SCOPED_TRACE(rows[r]);
    EXPECT_EQ(DonateTexts::Row(rows[r]), r);
    EXPECT_EQ(texts.Text(r, DonateText::LanguageName), rows[r]);
    for (int t = 0; t < DonateTexts::kTextCount; ++t) {
      EXPECT_FALSE(texts.Text(r, static_cast<DonateText>(t)).empty()) << t;
    }
    // The caption is searched for in quotes, so changing a row's button caption needs the same
    // change in its PressDonateFirst and Note texts.
    const std::string quoted = "\"" + texts.Text(r, DonateText::DonateCaption) + "\"";
    EXPECT_NE(texts.Text(r, DonateText::PressDonateFirst).find(quoted), std::string::npos);
    EXPECT_NE(texts.Text(r, DonateText::Note).find(quoted), std::string::npos);
    const std::string& message = texts.Text(r, DonateText::Message);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
  }
}

TEST(DonateTexts, ReplacingChangesOneRowOnly) {
  DonateTexts texts;
  texts.Replace(DonateTexts::Row("German"), DonateText::Hello, "Hallo!");
  EXPECT_EQ(texts.Text("German", DonateText::Hello), "Hallo!");
  EXPECT_EQ(texts.Text("English", DonateText::Hello), "Dear user!");
  // A fresh DonateTexts still holds the built-in German greeting, so Replace does not reach a
  // shared table.
  EXPECT_EQ(DonateTexts().Text("German", DonateText::Hello), "Liebe Nutzerin, lieber Nutzer!");
}

}  // namespace
}  // namespace pictavo

/*
 * Checks the reply side of the donation reminder. DecodeDonateReply is run against
 * EncodeDonateReply's output, against hand-worked vectors and against malformed pairs.
 * ApplyDonateReply is fed plain reply strings to pin how options and per-language texts are
 * filled, and IsReminderDue is walked over counts and intervals. The test encoder is the only
 * source of scrambled replies here, so a change to the scrambling rule must be made in both
 * encoder and decoder for the round-trip test to pass.
 */
#include "donate/donate_reply.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "donate_reply_encoder.h"

namespace pictavo {
namespace {

// Shared key of eight bytes, so the encoder's key index cycles every eight characters; the
// hand-worked vectors below use only its first two bytes, 'k' (0x6B) and '3' (0x33).
constexpr const char* kKey = "k3Y!x9Qz";

TEST(DecodeDonateReply, InvertsTheServiceScrambling) {
  const std::string texts[] = {
      "donate1105030", "donate0",
      std::string("donate11") + "10060English:Hi^Line one\nLine two^Note|German:Hallo^^",
      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \x7F\xFF\x01",  // every byte but zero goes through
  };
  for (const std::string& text : texts) {
    // Start value 0x00 keeps the first character on the plain branch, and 0xFF sends it into the
    // wrap-around branch (p + prev > 255), since any nonzero p pushes it past 255.
    for (int first : {0x00, 0x01, 0x7F, 0xFE, 0xFF}) {
      // The encoder throws on a zero byte, so no text may hold one; the last text carries 0x01 and
      // 0xFF to cover both ends of the allowed range.
      const std::string reply = EncodeDonateReply(text, kKey, first);
      EXPECT_EQ(DecodeDonateReply(reply, kKey), text) << reply;
    }
  }
}

TEST(DecodeDonateReply, KnownVector) {
  // Worked by hand: prev 0x10; 'A' with key 'k' (0x6B): c = 0x41 + 0x10 = 0x51,
  // pair 0x51 ^ 0x6B = 0x3A; then 'B' with key '3': c = 0x42 + 0x3A = 0x7C,
  // pair 0x7C ^ 0x33 = 0x4F.
  EXPECT_EQ(DecodeDonateReply("103A4F", kKey), "AB");
  // Lower-case hex pairs must decode the same as upper-case ones.
  EXPECT_EQ(DecodeDonateReply("103a4f", kKey), "AB");
  // Wrap-around branch: prev 0xF0, 'A' needs c = 0x41 + 0xF0 - 0xFF = 0x32.
  EXPECT_EQ(DecodeDonateReply("F059", kKey), "A");  // 0x32 ^ 0x6B = 0x59
}

// Malformed input is never an error. A reply with any pair that is not two hex digits, whether
// first or later, comes back unchanged. A single odd trailing character is dropped and the pairs
// before it are still decoded.
TEST(DecodeDonateReply, MalformedRepliesComeBackUnchangedOrStopAtTheLastPair) {
  struct Case {
    const char* name;
    std::string reply;
    std::string expected;
  };
  // A real reply has even length (start pair plus one pair per character), so appending one
  // character gives the odd-length case on genuine data.
  const std::string good = EncodeDonateReply("donate1", kKey, 0x10);
  const Case cases[] = {
      {"empty", "", ""},
      {"one character", "1", "1"},
      {"plain text", "donate1105030", "donate1105030"},
      {"first pair half hex", "1x3A4F", "1x3A4F"},
      {"sign in first pair", "-13A4F", "-13A4F"},
      {"space in first pair", " 13A4F", " 13A4F"},
      {"later pair not hex", "103AZZ4F", "103AZZ4F"},
      {"later pair half hex", "103A4G", "103A4G"},
      {"odd length drops the last character", "103A4F7", "AB"},
      {"only the start pair", "10", ""},
      {"good reply with a tail", good + "q", "donate1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeDonateReply(c.reply, kKey), c.expected) << c.name;
  }
}

// An empty key leaves the reply as given rather than decoding it.
TEST(DecodeDonateReply, EmptyKeyDecodesNothing) {
  EXPECT_EQ(DecodeDonateReply("103A4F", ""), "103A4F");
}

// After the case-insensitive prefix "donate" come one character each for Enabled and Strict ("0"
// clears, anything else or nothing sets), a two-digit interval and a three-digit wait. For
// example, "1105030" splits as 1, 1, 05, 030, giving 5 and 30. Non-digit fields keep 10 and 60,
// and a short field is read as far as it goes.
TEST(ApplyDonateReply, ReadsSwitchStrictIntervalAndWait) {
  struct Case {
    const char* reply;
    bool applied;
    DonateOptions expected;
  };
  // Replies that fail the prefix check must leave a default-constructed DonateOptions untouched,
  // so those rows compare against one.
  const DonateOptions defaults;
  const Case cases[] = {
      {"donate1105030", true, {true, true, 5, 30}},
      {"DONATE0012345", true, {false, false, 12, 345}},
      {"Donate1007009", true, {true, false, 7, 9}},
      {"donatex-ab1cd", true, {true, true, 10, 60}},   // anything but "0" sets; bad numbers default
      {"donate10-1+10", true, {true, false, 10, 60}},  // digits only
      {"donate1000000", true, {true, false, 1, 0}},    // interval 0 is taken as 1
      {"donate", true, {true, true, 10, 60}},          // missing characters count as "anything"
      {"donate0", true, {false, true, 10, 60}},
      {"donate005", true, {false, false, 5, 60}},    // a short interval field
      {"donate00127", true, {false, false, 12, 7}},  // a short wait field
      {"donat", false, defaults},
      {"xdonate1105030", false, defaults},
      {"", false, defaults},
      {"d\xC3\xB3nate1105030", false, defaults},
  };
  for (const Case& c : cases) {
    DonateOptions options;
    DonateTexts texts;
    EXPECT_EQ(ApplyDonateReply(c.reply, options, texts), c.applied) << c.reply;
    EXPECT_EQ(options.Enabled, c.expected.Enabled) << c.reply;
    EXPECT_EQ(options.Strict, c.expected.Strict) << c.reply;
    EXPECT_EQ(options.Interval, c.expected.Interval) << c.reply;
    EXPECT_EQ(options.Wait, c.expected.Wait) << c.reply;
  }
}

// After the 13 setting characters, the reply holds '|'-separated records. Each starts with a
// language name matched without case and one separator character of any kind, then hello, message
// and note split by '^'. Empty parts keep the built-in text, and the note takes everything after
// the second caret. A record without a caret, an unknown name or a leading space changes nothing.
TEST(ApplyDonateReply, RecordsReplaceGreetingMessageAndNote) {
  const DonateTexts builtIn;
  struct Case {
    const char* name;
    std::string records;
    const char* language;
    std::string hello, message, note;
  };
  // Expected values for untouched texts come from a separate built-in DonateTexts, so they are not
  // hard-coded here.
  const std::string hello = builtIn.Text("English", DonateText::Hello);
  const std::string message = builtIn.Text("English", DonateText::Message);
  const std::string note = builtIn.Text("English", DonateText::Note);
  const std::string helloDe = builtIn.Text("German", DonateText::Hello);
  const std::string messageDe = builtIn.Text("German", DonateText::Message);
  const std::string noteDe = builtIn.Text("German", DonateText::Note);
  const Case cases[] = {
      {"all three", "English:H^M^N", "English", "H", "M", "N"},
      {"any separator", "English#H^M^N", "English", "H", "M", "N"},
      {"name without case", "eNgLiSh H^M^N", "English", "H", "M", "N"},
      {"empty parts keep texts", "English:^^N", "English", hello, message, "N"},
      {"two parts", "English:H^M", "English", "H", "M", note},
      {"the rest is the note", "English:H^M^N^more", "English", "H", "M", "N^more"},
      {"no caret changes nothing", "English:Hello there", "English", hello, message, note},
      {"name alone", "English", "English", hello, message, note},
      {"second record", "English:^^|German:Hallo^^Hinweis", "German", "Hallo", messageDe,
       "Hinweis"},
      {"unknown language", "Chinese:H^M^N|Klingon:H^M^N", "English", hello, message, note},
      {"name must start the record", " English:H^M^N", "English", hello, message, note},
      {"empty records", "||English:H^^|", "English", "H", message, note},
      {"other rows untouched", "English:H^M^N", "German", helloDe, messageDe, noteDe},
      {"markup stays text", "English:<b>Hi</b>^<a href=\"x\">y</a>^", "English", "<b>Hi</b>",
       "<a href=\"x\">y</a>", note},
  };
  for (const Case& c : cases) {
    DonateOptions options;
    DonateTexts texts;
    ASSERT_TRUE(ApplyDonateReply("donate1005060" + c.records, options, texts)) << c.name;
    EXPECT_EQ(texts.Text(c.language, DonateText::Hello), c.hello) << c.name;
    EXPECT_EQ(texts.Text(c.language, DonateText::Message), c.message) << c.name;
    EXPECT_EQ(texts.Text(c.language, DonateText::Note), c.note) << c.name;
    // Texts other than these three, sampled by the button caption, must stay as built in.
    EXPECT_EQ(texts.Text(c.language, DonateText::DonateCaption),
              builtIn.Text(c.language, DonateText::DonateCaption))
        << c.name;
  }
}

// Records are read only once the prefix matched, so a false return also leaves the built-in
// greeting.
TEST(ApplyDonateReply, NoRecordsWithoutTheDonatePrefix) {
  DonateOptions options;
  DonateTexts texts;
  EXPECT_FALSE(ApplyDonateReply("xonate1105030English:H^M^N", options, texts));
  EXPECT_EQ(texts.Text("English", DonateText::Hello), "Dear user!");
}

// A reminder is due when count - 1 is a multiple of the interval. With 10, counts 1, 11 and 21
// match, which are conversions 2, 12 and 22 once this one is counted.
TEST(IsReminderDue, ComesAtTheSecondTwelfthAndTwentySecondConversion) {
  // count is the number of conversions counted before this one.
  std::vector<int> due;
  for (int count = 0; count < 25; ++count) {
    if (IsReminderDue(count, 10)) due.push_back(count + 1);
  }
  EXPECT_EQ(due, (std::vector<int>{2, 12, 22}));
}

// Intervals below 1 act as 1, so every count is due. The remainder keeps C++'s signed rule: for
// -9, -10 % 10 is 0, but for -1, -2 % 10 is -2, not 0. The INT_MIN and INT_MAX rows pin both ends
// of the int range.
TEST(IsReminderDue, SignedRemainderAndSmallIntervals) {
  struct Case {
    int count, interval;
    bool due;
  };
  const Case cases[] = {
      {0, 1, true},         {5, 1, true},       {-9, 10, true},  // -10 % 10 == 0
      {-1, 10, false},      {0, 10, false},     {1, 10, true},
      {0, 0, true},         {3, -4, true},  // no interval below 1
      {INT_MIN, 10, false}, {INT_MAX, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsReminderDue(c.count, c.interval), c.due) << c.count << " " << c.interval;
  }
}

}  // namespace
}  // namespace pictavo

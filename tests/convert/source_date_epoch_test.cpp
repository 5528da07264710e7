/*
 * Tests ParseSourceDateEpoch, which turns a plain decimal count of seconds into a UTC PdfDate. It
 * returns nothing for any other text, for null, or for values beyond the last second of year 9999.
 * That limit is 253402300799, accepted, against 253402300800, rejected.
 */
#include "convert/source_date_epoch.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

TEST(SourceDateEpoch, SecondsBecomeUtcDates) {
  struct Case {
    const char* value;
    PdfDate expected;
  } cases[] = {
      {"0", {1970, 1, 1, 0, 0, 0, true}},
      {"1700000000", {2023, 11, 14, 22, 13, 20, true}},
      {"951782400", {2000, 2, 29, 0, 0, 0, true}},  // leap day of a century year
      {"4107542399", {2100, 2, 28, 23, 59, 59, true}},
      {"0000000086399", {1970, 1, 1, 23, 59, 59, true}},
      {"253402300799", {9999, 12, 31, 23, 59, 59, true}},
  };
  for (const Case& c : cases) {
    const std::optional<PdfDate> date = ParseSourceDateEpoch(c.value);
    ASSERT_TRUE(date) << c.value;
    const PdfDate& d = *date;
    const PdfDate& e = c.expected;
    // All six fields and the Utc flag are checked together, so a failure prints the whole parsed
    // date.
    EXPECT_TRUE(d.Year == e.Year && d.Month == e.Month && d.Day == e.Day && d.Hour == e.Hour &&
                d.Minute == e.Minute && d.Second == e.Second && d.Utc)
        << c.value << ": " << d.Year << "-" << d.Month << "-" << d.Day << " " << d.Hour << ":"
        << d.Minute << ":" << d.Second;
  }
}

TEST(SourceDateEpoch, AnythingButDigitsIsNotSet) {
  // Leading zeros pass, as the previous test shows, but signs, spaces, fractions, hex, and values
  // past year 9999 or too long to hold are all rejected.
  for (const char* value : {"", "-1", "+5", " 5", "5 ", "12a", "1.5", "0x10", "253402300800",
                            "99999999999999999999999999"})
    EXPECT_FALSE(ParseSourceDateEpoch(value)) << '"' << value << '"';
  EXPECT_FALSE(ParseSourceDateEpoch(nullptr));
}

}  // namespace
}  // namespace pictavo

/*
 * Turns the text of SOURCE_DATE_EPOCH into a UTC PdfDate. ParseSourceDateEpoch checks the digits
 * and the range, then splits the seconds into whole days and time of day. CivilFromDays turns the
 * days into a year, month and day without consulting the time zone.
 */
#include "convert/source_date_epoch.h"

#include <cstdint>
#include <cstdlib>

namespace pictavo {

namespace {

// 9999-12-31T23:59:59Z; a PDF date has four year digits.
constexpr int64_t kLastSecond = 253402300799;

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// civil_from_days), so the result does not depend on the process's zone.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

std::optional<PdfDate> ParseSourceDateEpoch(const char* value) {
  // A null value (variable unset) and an empty one both read as not set.
  if (!value || !*value) return std::nullopt;
  int64_t seconds = 0;
  for (const char* c = value; *c; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    seconds = seconds * 10 + (*c - '0');
    // Checked after each digit, so seconds never gets past ten times kLastSecond plus 9, well
    // inside int64.
    if (seconds > kLastSecond) return std::nullopt;
  }
  PdfDate date;
  // "86399" gives day 0, which is 1970-01-01, and 86399 seconds into the day, which is 23:59:59.
  CivilFromDays(seconds / 86400, date.Year, date.Month, date.Day);
  const int64_t ofDay = seconds % 86400;
  date.Hour = static_cast<int>(ofDay / 3600);
  date.Minute = static_cast<int>(ofDay / 60 % 60);
  date.Second = static_cast<int>(ofDay % 60);
  date.Utc = true;
  return date;
}

std::optional<PdfDate> SourceDateEpochFromEnvironment() {
  return ParseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
}

}  // namespace pictavo

#include "donate/donate_reply.h"

#include <algorithm>
#include <vector>

namespace pictavo {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value of the two characters at i, -1 when either is not a hexadecimal digit.
int HexPair(std::string_view s, size_t i) {
  const int high = HexDigit(s[i]);
  const int low = HexDigit(s[i + 1]);
  return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

// The characters from first, length at most count, as a decimal number made of
// digits only; fallback when there are none or anything else is there.
int DecimalField(std::string_view s, size_t first, size_t count, int fallback) {
  if (first >= s.size()) return fallback;
  const std::string_view field = s.substr(first, count);
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = s.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

void ApplyRecord(std::string_view record, DonateTexts& texts) {
  int row = 0;
  const size_t nameLength = DonateTexts::MatchLanguageAtStart(record, &row);
  if (nameLength == 0) return;
  const std::string_view body = record.substr(std::min(record.size(), nameLength + 1));
  const size_t first = body.find('^');
  if (first == std::string_view::npos) return;
  const size_t second = body.find('^', first + 1);
  const std::string_view parts[3] = {
      body.substr(0, first),
      body.substr(first + 1,
                  second == std::string_view::npos ? std::string_view::npos : second - first - 1),
      second == std::string_view::npos ? std::string_view() : body.substr(second + 1)};
  const DonateText ids[3] = {DonateText::Hello, DonateText::Message, DonateText::Note};
  for (int i = 0; i < 3; ++i) {
    if (!parts[i].empty()) texts.Replace(row, ids[i], std::string(parts[i]));
  }
}

}  // namespace

std::string DecodeDonateReply(std::string_view reply, std::string_view key) {
  if (reply.size() < 2 || key.empty()) return std::string(reply);
  int prev = HexPair(reply, 0);
  if (prev < 0) return std::string(reply);
  std::string decoded;
  decoded.reserve(reply.size() / 2);
  size_t k = 0;
  for (size_t i = 2; i + 1 < reply.size(); i += 2) {
    const int v = HexPair(reply, i);
    if (v < 0) return std::string(reply);
    int c = static_cast<unsigned char>(key[k]) ^ v;
    k = (k + 1) % key.size();
    c = prev < c ? c - prev : c + 255 - prev;
    decoded.push_back(static_cast<char>(c & 0xFF));
    prev = v;
  }
  return decoded;
}

bool ApplyDonateReply(std::string_view decoded, DonateOptions& options, DonateTexts& texts) {
  if (decoded.size() < 6 || !EqualAsciiFolded(decoded.substr(0, 6), "donate")) return false;
  // A missing switch or strict character counts as "anything else", as the
  // service's format has it.
  options.Enabled = !(decoded.size() > 6 && decoded[6] == '0');
  options.Strict = !(decoded.size() > 7 && decoded[7] == '0');
  // An interval of 0 would divide by zero; every conversion is the closest sense.
  options.Interval = std::max(1, DecimalField(decoded, 8, 2, 10));
  options.Wait = DecimalField(decoded, 10, 3, 60);
  if (decoded.size() > 13) {
    for (std::string_view record : Split(decoded.substr(13), '|')) ApplyRecord(record, texts);
  }
  return true;
}

bool IsReminderDue(int count, int interval) {
  if (interval < 1) interval = 1;
  // Wide enough for any count a settings file can hold.
  return (static_cast<long long>(count) - 1) % interval == 0;
}

}  // namespace pictavo

/*
 * Keeps a settings file as its raw lines and answers reads by scanning them, so every untouched
 * line, comment and blank survives a save. Parse and Load fill the lines and note a byte order
 * mark and CRLF endings; the Read functions go through FindSection, ReadSection and Find, matching
 * names by ASCII case folding; the Write functions edit or insert single lines in place; ToText
 * and Save put the text back with the same mark and line ends.
 */
#include "base/ini_profile.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/error.h"
#include "base/replacing_file.h"

namespace pictavo {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  // Blanks are only spaces and tabs; an all-blank text gives an empty view.
  return text.substr(first, last - first + 1);
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The name of a "[section]" line, or nullopt for other lines. A header
// without its closing bracket names the rest of the line.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const std::string_view inner = trimmed.substr(1);
  // "[abc" has no closing bracket and names "abc"; "[ x ] tail" names "x", the text after the
  // bracket being ignored.
  return Trim(inner.substr(0, inner.find(']')));
}

bool IsCommentOrBlank(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  return trimmed.empty() || trimmed.front() == ';';
}

// Splits a key line; the key is empty for lines that hold none.
IniProfile::Entry SplitEntry(std::string_view line) {
  IniProfile::Entry entry;
  // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c".
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    entry.key = std::string(Trim(line));
    entry.hasEquals = false;
  } else {
    entry.key = std::string(Trim(line.substr(0, equals)));
    entry.value = std::string(Trim(line.substr(equals + 1)));
  }
  return entry;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

}  // namespace

std::optional<int> ParseProfileInteger(std::string_view text) {
  text = Trim(text);
  // from_chars takes a leading "-" but not "+", so one "+" is stripped here; "+-5" is then refused
  // instead of reading as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text ("12abc") and values outside int both give nullopt, so callers fall back.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseProfileFloat(std::string_view text) {
  std::string number(Trim(text));
  if (!number.empty() && number.front() == '+') {
    number.erase(0, 1);
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) return std::nullopt;
  }
  // Written by us with a full stop; a hand edit or an older file may use the
  // decimal comma of its locale.
  const size_t comma = number.find(',');
  if (comma != std::string::npos) {
    // "1,5" becomes "1.5"; a second comma or any full stop ("1,2,3", "1.000,5") is refused rather
    // than guessed.
    if (number.find_first_of(".,", comma + 1) != std::string::npos ||
        number.find('.') != std::string::npos)
      return std::nullopt;
    number[comma] = '.';
  }
  double value = 0;
  const char* first = number.data();
  const char* last = first + number.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // The general format accepts "1e3"; from_chars also reads "inf" and "nan", which isfinite turns
  // away.
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FormatProfileFloat(double value) {
  char buffer[64];
  // Without a format, to_chars writes the shortest text that reads back to the same double; 64
  // bytes hold any double.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) throw std::logic_error("number does not fit its buffer");
  return std::string(buffer, end);
}

IniProfile IniProfile::Parse(std::string_view text) {
  IniProfile profile;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    profile.m_byteOrderMark = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  size_t start = 0;
  bool firstLine = true;
  // Text ending in "\n" gives no extra empty line, because the loop stops once start reaches the
  // end; empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      // The line ending of the first line alone decides the ending used by ToText for every line.
      if (firstLine && ended) profile.m_crlf = true;
    }
    profile.m_lines.emplace_back(line);
    firstLine = false;
    start = end + 1;
  }
  return profile;
}

IniProfile IniProfile::Load(const std::string& path) {
  // Binary mode keeps "\r" bytes so Parse can detect CRLF files.
  std::ifstream file(path, std::ios::binary);
  if (!file) return IniProfile();
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return Parse(text);
}

bool IniProfile::Exists(const std::string& path) {
  struct stat info;
  // Only a regular file counts; a folder of that name gives false.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int IniProfile::FindSection(std::string_view section) const {
  section = Trim(section);
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const auto name = SectionName(m_lines[i]);
    // The first match wins, so a later section with the same name is never read or written.
    if (name && SameName(*name, section)) return static_cast<int>(i);
  }
  return -1;
}

bool IniProfile::HasSection(std::string_view section) const { return FindSection(section) >= 0; }

std::vector<IniProfile::Entry> IniProfile::ReadSection(std::string_view section) const {
  std::vector<Entry> entries;
  const int header = FindSection(section);
  if (header < 0) return entries;
  for (size_t i = static_cast<size_t>(header) + 1; i < m_lines.size(); ++i) {
    // Entries end at the next header line of any name.
    if (SectionName(m_lines[i])) break;
    if (IsCommentOrBlank(m_lines[i])) continue;
    entries.push_back(SplitEntry(m_lines[i]));
  }
  return entries;
}

std::optional<std::string> IniProfile::Find(std::string_view section, std::string_view key) const {
  key = Trim(key);
  for (Entry& entry : ReadSection(section)) {
    // ReadSection returns copies, so moving the value out is fine; a line without "=" never
    // matches a key.
    if (entry.hasEquals && SameName(entry.key, key)) return std::move(entry.value);
  }
  return std::nullopt;
}

std::string IniProfile::ReadString(std::string_view section, std::string_view key,
                                   const std::string& fallback) const {
  std::optional<std::string> value = Find(section, key);
  if (!value) return fallback;
  // "\"abc\"" gives abc; a lone quote or mismatched quotes ("'a\"") stay as written.
  if (value->size() >= 2 && (value->front() == '"' || value->front() == '\'') &&
      value->back() == value->front())
    return value->substr(1, value->size() - 2);
  return *value;
}

int IniProfile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value) return fallback;
  return ParseProfileInteger(*value).value_or(fallback);
}

bool IniProfile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  // "2" reads true and "yes" gives the fallback, since only integers are understood.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

double IniProfile::ReadFloat(std::string_view section, std::string_view key,
                             double fallback) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value) return fallback;
  return ParseProfileFloat(*value).value_or(fallback);
}

void IniProfile::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  // These checks keep a written name from reading back as a different line kind: a key starting
  // "[" would parse as a header, one starting ";" as a comment.
  if (section.empty() || HasLineBreak(section) || section.find(']') != section.npos)
    throw std::invalid_argument("section name not representable in a profile");
  if (key.empty() || HasLineBreak(key) || key.find('=') != key.npos || key.front() == '[' ||
      key.front() == ';')
    throw std::invalid_argument("key name not representable in a profile");
  if (HasLineBreak(value)) throw std::invalid_argument("value with a line break");

  const int header = FindSection(section);
  if (header < 0) {
    m_lines.push_back("[" + std::string(section) + "]");
    m_lines.push_back(std::string(key) + "=" + std::string(value));
    return;
  }
  size_t insertAt = static_cast<size_t>(header) + 1;
  for (size_t i = insertAt; i < m_lines.size(); ++i) {
    if (SectionName(m_lines[i])) break;
    if (Trim(m_lines[i]).empty()) continue;
    // Blank lines do not move insertAt, so a new key lands before the blank lines that separate
    // sections: header at 0, "a=1" at 1, "" at 2 gives index 2. Comments do move it.
    insertAt = i + 1;  // new keys go after the section's last non-blank line
    if (IsCommentOrBlank(m_lines[i])) continue;
    const Entry entry = SplitEntry(m_lines[i]);
    if (entry.hasEquals && SameName(entry.key, key)) {
      // The key keeps its spelling and case from the file; only the value is replaced.
      m_lines[i] = entry.key + "=" + std::string(value);
      return;
    }
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                 std::string(key) + "=" + std::string(value));
}

void IniProfile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniProfile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniProfile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FormatProfileFloat(value));
}

std::string IniProfile::ToText() const {
  const char* lineEnd = m_crlf ? "\r\n" : "\n";
  std::string text;
  if (m_byteOrderMark) text += kByteOrderMark;
  for (const std::string& line : m_lines) {
    // Every line gets a terminator, including the last.
    text += line;
    text += lineEnd;
  }
  return text;
}

void IniProfile::Save(const std::string& path) const {
  const std::string text = ToText();
  // A write failure throws before Commit, leaving the old file as it was.
  ReplacingFile file(path);
  file.Write(text.data(), text.size());
  file.Commit();
}

}  // namespace pictavo

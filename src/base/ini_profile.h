#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pictavo {

// A settings file in the Windows profile syntax, read and written the way the
// Windows profile functions do: "[section]" lines, "key=value" lines, section
// and key names compared without regard to ASCII letter case, names and values
// trimmed of blanks, lines starting with ";" are comments, the first section
// and the first key of a name win. Text is UTF-8. Saving keeps every line the
// program did not change (other owners' sections, comments, order), so several
// parts of the program can share one file.
class IniProfile {
 public:
  // One "key=value" line of a section, both trimmed. A line without "=" has
  // the whole line as key and hasEquals false.
  struct Entry {
    std::string key;
    std::string value;
    bool hasEquals = true;
  };

  IniProfile() = default;

  // Reads profile text; a UTF-8 byte order mark is dropped and kept for Save.
  static IniProfile Parse(std::string_view text);
  // Reads a file; a missing or unreadable file gives an empty profile.
  static IniProfile Load(const std::string& path);
  static bool Exists(const std::string& path);

  bool HasSection(std::string_view section) const;
  // The raw value of the first matching key, trimmed; nullopt when missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // A value enclosed in a pair of matching single or double quotes loses them.
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& fallback) const;
  // Decimal integer with an optional sign; anything else gives the fallback.
  int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
  // True for any non-zero integer; text that is not an integer gives the fallback.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  // A decimal number with a full stop or a comma as separator; anything else
  // (including infinities and NaN) gives the fallback.
  double ReadFloat(std::string_view section, std::string_view key, double fallback) const;

  // The entries of the first matching section in file order, comments and
  // blank lines left out.
  std::vector<Entry> ReadSection(std::string_view section) const;

  // Sets the first matching key, or appends the key to the first matching
  // section, or appends the section at the end. Throws std::invalid_argument
  // for names or values that the syntax cannot hold (line breaks, "=" in a
  // key, "]" in a section name, empty names).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Written with a full stop whatever the locale, in the shortest form that
  // reads back to the same number ("1", "1.5").
  void WriteFloat(std::string_view section, std::string_view key, double value);

  // The whole text, lines ended as the file read ended them ("\n" for new files).
  std::string ToText() const;
  // Replaces the file atomically (a temporary file renamed over it, keeping
  // its mode). Throws FileError when it cannot be written.
  void Save(const std::string& path) const;

 private:
  // Index of the "[section]" line of the first match, or -1.
  int FindSection(std::string_view section) const;

  std::vector<std::string> m_lines;
  bool m_byteOrderMark = false;
  bool m_crlf = false;
};

// The value text of ReadFloat and WriteFloat, exposed for the callers that keep
// numbers in other places.
std::optional<double> ParseProfileFloat(std::string_view text);
std::string FormatProfileFloat(double value);
std::optional<int> ParseProfileInteger(std::string_view text);

}  // namespace pictavo

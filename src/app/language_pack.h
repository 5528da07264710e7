#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini_profile.h"

namespace pictavo {

// Language packs: a folder with "Lug.idx" (one language name a line, in menu
// order) and per language name + ".isl" (the texts, profile syntax) and
// name + ".bmp" (an 18 x 13 flag, magenta transparent). Everything here is
// UTF-8 std::string and needs no window.

inline constexpr const char* kLanguageIndexFile = "Lug.idx";
inline constexpr const char* kDefaultLanguage = "English";
inline constexpr const char* kChineseLanguage = "Chinese";

// One language offered in the menu. FlagIndex is its position among the
// offered languages, from 0 (the menu item's tag).
struct LanguageEntry {
  std::string Name;
  std::string PackPath;  // folder + Name + ".isl"
  std::string FlagPath;  // folder + Name + ".bmp" (may not exist)
  int FlagIndex = 0;
};

// The trimmed, non-empty lines of a "Lug.idx" text.
std::vector<std::string> ParseLanguageIndex(std::string_view text);

// Whether a name can become the menu item "PM_" + name: ASCII letters, digits
// and underscores, not starting with a digit.
bool IsUsableLanguageName(std::string_view name);

// The languages a folder offers: "Lug.idx" lines whose ".isl" exists, in
// order. Names unusable in a component name and repeated names are left out,
// so every offered language has its own menu item. A missing index gives an
// empty list. folder may end with a slash or not.
std::vector<LanguageEntry> ListLanguages(const std::string& folder);

// The offered language called name (exact match), or nullptr.
const LanguageEntry* FindLanguage(const std::vector<LanguageEntry>& languages,
                                  std::string_view name);

// Pack bytes as UTF-8: UTF-8 (a byte order mark dropped) stays as it is; any
// other text is read as GB18030 for "Chinese" and as Windows-1252 otherwise,
// so packs saved in those code pages still work.
std::string DecodePackText(std::string_view bytes, std::string_view languageName);
bool IsValidUtf8(std::string_view bytes);
std::string Windows1252ToUtf8(std::string_view bytes);
// Throws pictavo::Error when the converter is missing or the text is not GB18030.
std::string Gb18030ToUtf8(std::string_view bytes);

// One line of a window section: "Component.Property=Value". Component is
// empty when the line sets a property of the window itself.
struct PackLine {
  std::string Component;
  std::string Property;
  std::string Value;
};

// The lines of one window's section (named by the window's object name).
struct LanguageSection {
  std::string Window;
  std::vector<PackLine> Lines;
};

// A value of a string-list property: the parts between "||" separators,
// empty parts included, but no line for an empty part after the last one.
std::vector<std::string> SplitPackList(std::string_view value);

// A value of an integer property: decimal with an optional sign, blanks
// around it allowed; nullopt for anything else.
std::optional<int> ParsePackInteger(std::string_view value);

// Replaces the first occurrence of placeholder in text with replacement, then
// searches again from the start, until none is left; a replacement that itself
// contains the placeholder (an empty placeholder included) leaves text as it is.
std::string FillPlaceholder(std::string text, std::string_view placeholder,
                            std::string_view replacement);

// The message keys every pack may give, with their built-in (Chinese) texts.
struct MessageDefault {
  const char* Key;
  const char* Text;
};
const std::vector<MessageDefault>& BuiltInMessages();

// The "Messages" texts of one language: the pack's value when it has the key,
// else the built-in text (for keys without one, the fallback given).
class LanguageMessages {
 public:
  LanguageMessages() = default;  // the built-in texts only
  std::string Text(std::string_view key, std::string_view fallback = {}) const;
  void Set(std::string key, std::string text);

 private:
  std::map<std::string, std::string, std::less<>> m_texts;
};

// A loaded ".isl" file. A missing file loads as empty: every message then
// takes its default and every window section is empty.
class LanguagePack {
 public:
  LanguagePack() = default;
  static LanguagePack Load(const std::string& path, std::string_view languageName);
  static LanguagePack Parse(std::string_view bytes, std::string_view languageName);

  const std::string& Name() const { return m_name; }
  bool Loaded() const { return m_loaded; }
  LanguageMessages Messages() const;
  // The lines of the section named window (letter case ignored), split into
  // component, property and value, in file order.
  LanguageSection Section(std::string_view window) const;

 private:
  std::string m_name;
  bool m_loaded = false;
  IniProfile m_profile;
};

// The version line: MS_Ver with "%1" filled with the program version (PICTAVO_VERSION).
std::string VersionText(const LanguageMessages& messages);

}  // namespace pictavo

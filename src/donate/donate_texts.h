#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pictavo {

// Index of a text in a row of DonateTexts.
enum class DonateText : int {
  LanguageName = 0,
  PressDonateFirst = 1,  // "I have donated" in strict mode before "Donate"
  Thanks = 2,
  BoxTitle = 3,
  Hello = 4,
  Message = 5,
  Note = 6,
  DonateCaption = 7,
  DonatedCaption = 8,
  WindowCaption = 9,
};

// The reminder's texts: one row per language, UTF-8. The service may replace
// the greeting, message and note of a row for the rest of the run, so the
// table is a value owned by whoever runs the reminder.
class DonateTexts {
 public:
  static constexpr int kLanguageCount = 6;
  static constexpr int kTextCount = 10;

  DonateTexts();

  // Row of a language name (letters A to Z compared without case); languages
  // without a row, such as "Chinese", get the English row 0.
  static int Row(std::string_view language);
  // Length of the table's language name that starts name (case folded as
  // above), 0 when none does; sets *row to that language's row.
  static size_t MatchLanguageAtStart(std::string_view name, int* row);

  const std::string& Text(std::string_view language, DonateText id) const;
  const std::string& Text(int row, DonateText id) const;
  void Replace(int row, DonateText id, std::string text);

 private:
  std::array<std::array<std::string, kTextCount>, kLanguageCount> m_rows;
};

// Equality with the letters A to Z folded to lower case, other bytes as they are.
bool EqualAsciiFolded(std::string_view a, std::string_view b);

}  // namespace pictavo

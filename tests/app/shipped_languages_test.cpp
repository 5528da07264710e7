// The language packs and flags shipped in Languages/ at the repository root.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/frm_pictavo.h"
#include "app/language_apply.h"
#include "app/language_pack.h"
#include "base/ini_profile.h"
#include "convert/page_setup.h"
#include "convert/widgets/frm_preview_pdf.h"
#include "imagelist/widgets/frm_preview.h"
#include "support/test_support.h"

namespace pictavo {
namespace {

// The shipped packs lie in Languages, two directories above the test data folder.
const std::string kFolder = std::string(PICTAVO_TEST_DATA_DIR) + "/../../Languages";
// These are the pack sections checked for each window, named by the windows' object names.
const char* const kWindows[] = {"FrmPictavo", "FrmPreview", "FrmPreviewPDF"};

// Collects the Component.Property pairs of one section; as a set they ignore order, duplicates and
// values, so two packs are compared only by which texts they set.
std::set<std::string> KeysOf(const LanguagePack& pack, const char* window) {
  std::set<std::string> keys;
  for (const PackLine& line : pack.Section(window).Lines)
    keys.insert(line.Component + "." + line.Property);
  return keys;
}

// Splits the first Items line of a main-window component, or returns an empty vector when the pack
// has none.
std::vector<std::string> ItemsOf(const LanguagePack& pack, const std::string& component) {
  for (const PackLine& line : pack.Section("FrmPictavo").Lines) {
    if (line.Component == component && line.Property == "Items") return SplitPackList(line.Value);
  }
  return {};
}

TEST(ShippedLanguages, SevenLanguagesWithEnglishFirst) {
  // The names are compared in the order ListLanguages returns them.
  const std::vector<LanguageEntry> languages = ListLanguages(kFolder);
  std::vector<std::string> names;
  for (const LanguageEntry& entry : languages) names.push_back(entry.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"English", "Chinese", "German", "French", "Spanish",
                                             "Italian", "Portuguese"}));
}

TEST(ShippedLanguages, EveryPackIsCompleteAndUtf8) {
  const LanguagePack english = LanguagePack::Load(kFolder + "/English.isl", "English");
  for (const LanguageEntry& entry : ListLanguages(kFolder)) {
    SCOPED_TRACE(entry.Name);
    // The raw bytes are checked for UTF-8 before parsing, and every built-in message must then be
    // present and non-empty.
    const std::string bytes = test::ReadFileText(entry.PackPath);
    EXPECT_TRUE(IsValidUtf8(bytes));
    const IniProfile profile = IniProfile::Parse(bytes);
    for (const MessageDefault& message : BuiltInMessages()) {
      const auto text = profile.Find("Messages", message.Key);
      ASSERT_TRUE(text.has_value()) << message.Key;
      EXPECT_FALSE(text->empty()) << message.Key;
    }
    const LanguagePack pack = LanguagePack::Load(entry.PackPath, entry.Name);
    const LanguageMessages messages = pack.Messages();
    // MS_Ver and MS_Total must keep the %1 placeholder that the program fills in.
    EXPECT_NE(messages.Text("MS_Ver").find("%1"), std::string::npos);
    EXPECT_NE(messages.Text("MS_Total").find("%1"), std::string::npos);
    // Every window section must set exactly the texts that English sets.
    for (const char* window : kWindows) EXPECT_EQ(KeysOf(pack, window), KeysOf(english, window));
  }
}

// Every message key the program's sources ask for, such as "MS_Tip4".
std::set<std::string> MessageKeysInSources() {
  std::set<std::string> keys;
  // The pattern needs the quotes, so only string literals count, and group 1 is the key without
  // them.
  const std::regex key("\"(MS_[A-Za-z0-9_]+)\"");
  // Only .cpp and .h files under src are read, so keys that appear only in tests, such as those in
  // this file, are not collected.
  const std::filesystem::path sources = std::string(PICTAVO_TEST_DATA_DIR) + "/../../src";
  for (const auto& file : std::filesystem::recursive_directory_iterator(sources)) {
    const std::string extension = file.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    for (auto it = std::sregex_iterator(content.begin(), content.end(), key);
         it != std::sregex_iterator(); ++it)
      keys.insert((*it)[1].str());
  }
  return keys;
}

// Only the first of two equal keys counts, so a second one (left behind by a
// merge, say) is text nobody sees.
TEST(ShippedLanguages, NoKeyOrSectionIsGivenTwice) {
  for (const LanguageEntry& entry : ListLanguages(kFolder)) {
    std::set<std::string> sections, keys;
    std::istringstream text(test::ReadFileText(entry.PackPath));
    std::string line;
    while (std::getline(text, line)) {
      // Blank lines and lines starting with ';' are skipped, and each line is lower-cased so that
      // keys differing only in case count as the same key.
      if (line.empty() || line[0] == ';') continue;
      std::transform(line.begin(), line.end(), line.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // A header is compared as the whole line, and each new section clears the keys, so a key may
      // appear once in each section.
      if (line[0] == '[') {
        EXPECT_TRUE(sections.insert(line).second) << entry.Name << " " << line;
        keys.clear();
      } else {
        // The key is the text before the first '='; a line with no '=' counts as a key in full.
        const std::string key = line.substr(0, line.find('='));
        EXPECT_TRUE(keys.insert(key).second) << entry.Name << " " << key;
      }
    }
  }
}

// A message the program shows but a pack lacks would appear in its built-in
// Chinese in every language.
TEST(ShippedLanguages, EveryMessageTheProgramAsksForIsInEveryPack) {
  const std::set<std::string> keys = MessageKeysInSources();
  // At least as many keys as built-in messages must be found, or the source scan itself has
  // failed.
  ASSERT_GE(keys.size(), BuiltInMessages().size());
  for (const LanguageEntry& entry : ListLanguages(kFolder)) {
    const IniProfile profile = IniProfile::Parse(test::ReadFileText(entry.PackPath));
    for (const std::string& key : keys)
      EXPECT_TRUE(profile.Find("Messages", key).has_value()) << entry.Name << " " << key;
  }
}

// Returns the Caption of a main-window component, or "(none)" when the pack gives none, which a
// tip would then have to contain for the check to pass.
std::string CaptionOf(const LanguagePack& pack, const std::string& component) {
  for (const PackLine& line : pack.Section("FrmPictavo").Lines) {
    if (line.Component == component && line.Property == "Caption") return line.Value;
  }
  return "(none)";
}

// The status line tells the user which buttons to press by their captions.
TEST(ShippedLanguages, TipsNameTheButtonsAsTheyAreCaptioned) {
  for (const LanguageEntry& entry : ListLanguages(kFolder)) {
    SCOPED_TRACE(entry.Name);
    const LanguagePack pack = LanguagePack::Load(entry.PackPath, entry.Name);
    const LanguageMessages messages = pack.Messages();
    EXPECT_NE(messages.Text("MS_Tip1").find(CaptionOf(pack, "BtnOpenFiles")), std::string::npos);
    EXPECT_NE(messages.Text("MS_Tip1").find(CaptionOf(pack, "BtnOpenFolder")), std::string::npos);
    EXPECT_NE(messages.Text("MS_Tip2").find(CaptionOf(pack, "BtnConvert")), std::string::npos);
  }
}

TEST(ShippedLanguages, ListsKeepTheirEntriesInTheirPlaces) {
  for (const LanguageEntry& entry : ListLanguages(kFolder)) {
    SCOPED_TRACE(entry.Name);
    const LanguagePack pack = LanguagePack::Load(entry.PackPath, entry.Name);
    const std::vector<std::string> sizes = ItemsOf(pack, "ComboBoxSize");
    // Two more entries follow the paper sizes, the own-size and custom entries, and each paper
    // entry must be identical to its name in PaperSizes.
    ASSERT_EQ(sizes.size(), PaperSizes().size() + 2);
    for (size_t i = 0; i < PaperSizes().size(); ++i) EXPECT_EQ(sizes[i], PaperSizes()[i].Name);
    // The merge grid is read from the entry's text, so a translation must
    // give the grid of the entry it replaces.
    const std::vector<std::string> merge = ItemsOf(pack, "ComboBoxMerge");
    ASSERT_EQ(merge.size(), MergeEntries().size());
    for (size_t i = 0; i < merge.size(); ++i) {
      // Only the rows and columns parsed from each entry are compared, so the wording around them
      // may differ.
      const GridShape expected = ParseMergeGrid(MergeEntries()[i]);
      const GridShape shape = ParseMergeGrid(merge[i]);
      EXPECT_EQ(shape.Rows, expected.Rows) << merge[i];
      EXPECT_EQ(shape.Columns, expected.Columns) << merge[i];
    }
  }
}

TEST(ShippedLanguages, EveryLanguageHasItsOwnFlag) {
  std::set<std::string> pictures;
  for (const LanguageEntry& entry : ListLanguages(kFolder)) {
    SCOPED_TRACE(entry.Name);
    const QImage flag = LoadFlag(QString::fromStdString(entry.FlagPath)).toImage();
    ASSERT_EQ(flag.size(), QSize(kFlagWidth, kFlagHeight));
    EXPECT_EQ(qAlpha(flag.pixel(0, 0)), 0);  // the corners are cut
    EXPECT_EQ(qAlpha(flag.pixel(9, 6)), 255);
    // The raw file bytes go into a set, so two languages sharing one picture would leave the set
    // smaller than the language count.
    pictures.insert(test::ReadFileText(entry.FlagPath));
  }
  EXPECT_EQ(pictures.size(), ListLanguages(kFolder).size());
}

// A pack naming a component the window does not have, or a property it cannot
// set, would silently leave a built-in text on screen.
TEST(ShippedLanguages, MainWindowSectionAddressesRealComponents) {
  // Both paths lie in an empty temporary folder, so the window starts from its built-in texts and
  // no real settings file is touched.
  QTemporaryDir dir;
  FrmPictavo window(dir.filePath(QStringLiteral("Options.ini")),
                    dir.filePath(QStringLiteral("Languages")));
  // A pack's list stands for the window's own entries one by one.
  QComboBox* const lists[] = {window.ComboBoxSize, window.ComboBoxCop, window.ComboBoxPos,
                              window.ComboBoxMerge};
  std::vector<int> builtInCounts;
  // The counts are taken before any pack is applied, and every pack is then applied in turn to the
  // same window.
  for (QComboBox* list : lists) builtInCounts.push_back(list->count());
  for (const LanguageEntry& entry : ListLanguages(kFolder)) {
    SCOPED_TRACE(entry.Name);
    const LanguagePack pack = LanguagePack::Load(entry.PackPath, entry.Name);
    const LanguageSection section = pack.Section("FrmPictavo");
    const SectionApplyResult result = ApplyWindowSection(&window, section);
    EXPECT_EQ(result.UnknownComponent, 0);
    EXPECT_EQ(result.UnknownProperty, 0);
    EXPECT_EQ(result.BadInteger, 0);
    // Applied must equal the line count, so no line was skipped for any of the reasons the result
    // counts.
    EXPECT_EQ(result.Applied, static_cast<int>(section.Lines.size()));
    // A pack's Items list must replace the entries one by one, never add or drop any.
    for (size_t i = 0; i < std::size(lists); ++i)
      EXPECT_EQ(lists[i]->count(), builtInCounts[i]) << lists[i]->objectName().toStdString();
    for (const PackLine& line : section.Lines) {
      // This confirms that a line counted as applied really changed the widget.
      if (line.Component == "BtnConvert" && line.Property == "Caption") {
        EXPECT_EQ(window.BtnConvert->text().toStdString(), line.Value);
      }
    }
    // When PICTAVO_SCREENSHOT_DIR is set, each pack's look is saved as pack-<name>.png, in the
    // window font chosen for that language.
    const QString shots = qEnvironmentVariable("PICTAVO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
      window.setFont(LanguageWindowFont(QString::fromStdString(entry.Name)));
      window.grab().save(QDir(shots).filePath(
          QStringLiteral("pack-%1.png").arg(QString::fromStdString(entry.Name))));
    }
  }
}

TEST(ShippedLanguages, PreviewWindowSectionsAddressRealComponents) {
  // The preview windows are built with no arguments, and their object names select their pack
  // sections.
  FrmPreview image;
  FrmPreviewPDF layout;
  QWidget* const windows[] = {&image, &layout};
  for (QWidget* window : windows) {
    for (const LanguageEntry& entry : ListLanguages(kFolder)) {
      SCOPED_TRACE(entry.Name + " " + window->objectName().toStdString());
      const LanguageSection section = LanguagePack::Load(entry.PackPath, entry.Name)
                                          .Section(window->objectName().toStdString());
      // An empty section would pass the counts trivially, so each pack must give lines for both
      // windows.
      EXPECT_FALSE(section.Lines.empty());
      const SectionApplyResult result = ApplyWindowSection(window, section);
      EXPECT_EQ(result.UnknownComponent, 0);
      EXPECT_EQ(result.UnknownProperty, 0);
      EXPECT_EQ(result.Applied, static_cast<int>(section.Lines.size()));
    }
  }
}

}  // namespace
}  // namespace pictavo

// Feeds arbitrary bytes to the language pack and profile readers: every text
// that comes out must be UTF-8, a profile written back must read the same, and
// list values must split and join again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/language_pack.h"
#include "base/ini_profile.h"

namespace {

using namespace pictavo;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "||" : "") + parts[i];
  return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the fallback code page.
  const char* language = (data[0] & 1) ? kChineseLanguage : kDefaultLanguage;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string text = DecodePackText(bytes, language);
  Check(IsValidUtf8(text));

  const LanguagePack pack = LanguagePack::Parse(bytes, language);
  const LanguageMessages messages = pack.Messages();
  for (const MessageDefault& message : BuiltInMessages())
    Check(IsValidUtf8(messages.Text(message.Key)));
  Check(IsValidUtf8(VersionText(messages)));
  for (const PackLine& line : pack.Section("FrmPictavo").Lines) {
    const std::vector<std::string> parts = SplitPackList(line.Value);
    const std::string& value = line.Value;
    const bool trailing = value.size() >= 2 && value.compare(value.size() - 2, 2, "||") == 0;
    Check(Join(parts) == (trailing ? value.substr(0, value.size() - 2) : value));
    ParsePackInteger(line.Value);
  }

  IniProfile profile = IniProfile::Parse(text);
  const std::string written = profile.ToText();
  Check(IniProfile::Parse(written).ToText() == written);
  profile.WriteString("Fuzz", "Key", "value");
  Check(profile.ReadString("fuzz", "KEY", "") == "value");
  return 0;
}

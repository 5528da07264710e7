/*
 * Reads a language-pack folder and turns its files into UTF-8 texts for the program. ListLanguages
 * reads the index file and keeps the usable, distinct names whose ".isl" file exists, numbering
 * them in order. LanguagePack::Load reads one pack, DecodePackText picks UTF-8, GB18030 or
 * Windows-1252 for it, and IniProfile parses the result. Messages lays the pack's "Messages" lines
 * over the built-in table, and Section splits each "Component.Property=Value" line of one window's
 * section. SplitPackList, ParsePackInteger and FillPlaceholder handle the values those lines
 * carry.
 */
#include "app/language_pack.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "base/error.h"

namespace pictavo {

namespace {

// Newline is not among the blanks because lines are already split on it; the carriage return is,
// so files with CRLF line ends read the same.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kMessagesSection = "Messages";

// An empty or all-blank view gives an empty view; otherwise the result points into the caller's
// text, which must outlive it.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// "packs" becomes "packs/" and "packs/" stays as it is, so file names can be appended directly.
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// False both when stat fails, as for a missing path, and when the path is a folder or another
// non-regular file.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// ok only reports whether the file opened; an empty file gives ok true and an empty string. Binary
// mode keeps the bytes as they are for the later encoding check.
std::string ReadWholeFile(const std::string& path, bool& ok) {
  std::ifstream file(path, std::ios::binary);
  ok = static_cast<bool>(file);
  if (!ok) return {};
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Encodes one code point as one to three UTF-8 bytes; callers pass only values up to 0xFFFF
// (single bytes and char16_t table entries), which three bytes cover. For 0xE9: 0xC0 | 3 gives
// 0xC3, then 0x80 | 0x29 gives 0xA9.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Windows-1252 bytes 0x80 to 0x9F; the five the code page leaves undefined
// map to the C1 controls of the same value, as Windows converts them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Lengths must match first, then letters are compared ignoring ASCII case, so "ms_info" counts as
// the built-in "MS_Info".
bool IsBuiltInMessage(std::string_view key) {
  for (const MessageDefault& message : BuiltInMessages()) {
    const std::string_view builtIn = message.Key;
    if (builtIn.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(key[i])) ==
             std::tolower(static_cast<unsigned char>(builtIn[i]));
    if (same) return true;
  }
  return false;
}

// Deleter for the unique_ptr in Gb18030ToUtf8, so the converter is closed on the normal return and
// on each throw.
struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

}  // namespace

// A leading UTF-8 byte order mark is dropped so it does not become part of the first name.
std::vector<std::string> ParseLanguageIndex(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string> names;
  size_t start = 0;
  // The <= lets the last line be read without a closing newline: for "English\nGerman" the second
  // pass runs from 8 to end 14, then start becomes 15 and the loop stops.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    if (!line.empty()) names.emplace_back(line);
    start = end + 1;
  }
  return names;
}

// "3D" fails on its first character and "Pt-BR" on the hyphen, while "Pt_BR" passes; any non-ASCII
// byte is refused.
bool IsUsableLanguageName(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::vector<LanguageEntry> ListLanguages(const std::string& folder) {
  std::vector<LanguageEntry> languages;
  const std::string base = WithSlash(folder);
  bool ok = false;
  const std::string index = ReadWholeFile(base + kLanguageIndexFile, ok);
  if (!ok) return languages;
  std::set<std::string, std::less<>> seen;
  for (std::string& name : ParseLanguageIndex(index)) {
    // A name that cannot make a menu item, or a second line of the same name,
    // would give items that cannot be told apart.
    if (!IsUsableLanguageName(name) || seen.count(name)) continue;
    LanguageEntry entry;
    entry.PackPath = base + name + ".isl";
    // A name without a pack file is skipped before being marked seen, so FlagIndex counts offered
    // languages only: with "English", "Klingon" (no .isl) and "German", German gets 1.
    if (!IsRegularFile(entry.PackPath)) continue;
    entry.FlagPath = base + name + ".bmp";
    entry.FlagIndex = static_cast<int>(languages.size());
    seen.insert(name);
    // name is moved only after its last use in the paths and the seen set.
    entry.Name = std::move(name);
    languages.push_back(std::move(entry));
  }
  return languages;
}

const LanguageEntry* FindLanguage(const std::vector<LanguageEntry>& languages,
                                  std::string_view name) {
  // Scanning goes on past a match, so with repeated names the last one wins; lists from
  // ListLanguages hold each name once.
  const LanguageEntry* found = nullptr;
  for (const LanguageEntry& entry : languages) {
    if (entry.Name == name) found = &entry;  // the last one, as the menu lookup finds it
  }
  return found;
}

// Refuses bad lead bytes, truncated or wrong continuation bytes, overlong forms, surrogates and
// values past 0x10FFFF; ASCII bytes pass one at a time.
bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    char32_t code = 0, minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    // A multi-byte form cut off by the end of the input fails.
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80, and is refused; ED A0 80
    // decodes to 0xD800, a surrogate.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Bytes below 0x80 and from 0xA0 up keep their own value as code point; only 0x80 to 0x9F go
// through the table. The reserve is only a size hint.
std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xA0) {
      AppendUtf8(out, kWindows1252High[byte - 0x80]);
    } else {
      AppendUtf8(out, byte);
    }
  }
  return out;
}

std::string Gb18030ToUtf8(std::string_view bytes) {
  // A failed open returns (iconv_t)-1 and is reported as a missing converter.
  const iconv_t opened = iconv_open("UTF-8", "GB18030");
  if (opened == reinterpret_cast<iconv_t>(-1)) throw Error("GB18030 converter not available");
  const std::unique_ptr<void, IconvCloser> handle(opened);
  // Output room starts at twice the input plus 16; E2BIG doubles it below, and done keeps what is
  // already written.
  std::string out(bytes.size() * 2 + 16, '\0');
  // iconv takes a non-const input pointer but only reads through it.
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t done = 0;
  while (true) {
    char* outPtr = out.data() + done;
    size_t outLeft = out.size() - done;
    // With nothing left to convert, the input pointer is null, the iconv form that resets its
    // state, so empty input converts to an empty string.
    const size_t result = iconv(opened, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
    // done is recomputed from the room left after every call, failed or not, so partial output
    // survives a resize.
    done = out.size() - outLeft;
    if (result != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    // Only lack of output room is retried; any other error, such as an invalid or incomplete
    // sequence, becomes the "not GB18030" error.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    throw Error("text is not GB18030");
  }
  out.resize(done);
  return out;
}

// Valid UTF-8 is tried first, so a pack of plain ASCII never reaches the code-page paths.
std::string DecodePackText(std::string_view bytes, std::string_view languageName) {
  if (IsValidUtf8(bytes)) {
    // The byte order mark is stripped only on this path.
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
      bytes.remove_prefix(kByteOrderMark.size());
    return std::string(bytes);
  }
  // GB18030 is tried only for the Chinese pack; its failure is caught and falls through to
  // Windows-1252.
  if (languageName == kChineseLanguage) {
    try {
      return Gb18030ToUtf8(bytes);
    } catch (const Error&) {
      // Neither UTF-8 nor GB18030: Windows-1252 still shows the ASCII lines.
    }
  }
  return Windows1252ToUtf8(bytes);
}

// "a||b" gives a and b, "||b" gives an empty part and b, and "a||" gives just a, because the final
// remainder is added only when it is non-empty or nothing came before it.
std::vector<std::string> SplitPackList(std::string_view value) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t separator = value.find("||", start);
    if (separator == std::string_view::npos) {
      if (start < value.size() || parts.empty()) parts.emplace_back(value.substr(start));
      break;
    }
    parts.emplace_back(value.substr(start, separator - start));
    start = separator + 2;
  }
  // A value that is empty as a whole makes an empty list.
  if (parts.size() == 1 && parts.front().empty()) parts.clear();
  return parts;
}

// Spaces, tabs and carriage returns around the number are trimmed before ParseProfileInteger reads
// it.
std::optional<int> ParsePackInteger(std::string_view value) {
  return ParseProfileInteger(Trim(value));
}

std::string FillPlaceholder(std::string text, std::string_view placeholder,
                            std::string_view replacement) {
  // A replacement holding the placeholder would be found again after every replace, so text is
  // returned at once; an empty placeholder is found in any replacement and takes this path too.
  if (replacement.find(placeholder) != std::string_view::npos) return text;
  // Every search starts again at the beginning, so a replacement can complete
  // a placeholder with the text before it. Whether such rewriting always ends
  // is not known in general, hence the bound.
  for (int round = 0; round < 100000; ++round) {
    // For "%1 of %1" with "5", the first round gives "5 of %1", the second "5 of 5", and the third
    // finds nothing and stops.
    const size_t at = text.find(placeholder);
    if (at == std::string::npos) break;
    text.replace(at, placeholder.size(), replacement);
  }
  return text;
}

// Built on the first call and kept for the program's life; Text matches these keys exactly,
// IsBuiltInMessage ignoring case.
const std::vector<MessageDefault>& BuiltInMessages() {
  static const std::vector<MessageDefault> messages = {
      {"MS_Processing", "正在创建PDF......"},
      {"MS_Opening", "正在打开......"},
      {"MS_Info", "提示"},
      {"MS_Error", "错误"},
      {"MS_Success", "PDF文件创建成功。"},
      {"MS_Ver", "版本 %1"},
      {"MS_SelImage", "添加图片"},
      {"MS_SaveAs", "另存为"},
      {"MS_Total", "列表中共有 %1 个图片，"},
      {"MS_Tip1", "点击“添加图片”或“打开文件夹”按钮添加图片。"},
      {"MS_Tip2", "点击“开始转换”按钮将列表中的图片制作成PDF文件。"},
      {"MS_Tip4", "请先选择图片文件，然后进行转换。"},
      {"MS_Tip5", "保存文件时发生错误。"},
      {"MS_Tip6", "列表中的图片将被删除，确定吗？"},
      {"MS_Tip7", "选择的图片将被删除，确定吗？"},
      {"MS_Tip8", "边距过大，请修改。"},
      {"MS_Custom", "自定义"},
      {"MS_FirstPic", "第一幅尺寸"},
  };
  return messages;
}

// Looks in the map filled by Set, then the built-in table, then returns fallback; both lookups
// match the key exactly. A Messages() result already holds every built-in key.
std::string LanguageMessages::Text(std::string_view key, std::string_view fallback) const {
  const auto found = m_texts.find(key);
  if (found != m_texts.end()) return found->second;
  for (const MessageDefault& message : BuiltInMessages()) {
    if (key == message.Key) return message.Text;
  }
  return std::string(fallback);
}

// A later Set for the same key replaces the earlier text.
void LanguageMessages::Set(std::string key, std::string text) {
  m_texts[std::move(key)] = std::move(text);
}

// The pack counts as loaded whatever the bytes hold, even when they are empty.
LanguagePack LanguagePack::Parse(std::string_view bytes, std::string_view languageName) {
  LanguagePack pack;
  pack.m_name = std::string(languageName);
  pack.m_loaded = true;
  pack.m_profile = IniProfile::Parse(DecodePackText(bytes, languageName));
  return pack;
}

// An unreadable file gives a pack with its name but m_loaded false and an empty profile, so
// lookups fall back to defaults.
LanguagePack LanguagePack::Load(const std::string& path, std::string_view languageName) {
  bool ok = false;
  const std::string bytes = ReadWholeFile(path, ok);
  if (!ok) {
    LanguagePack missing;
    missing.m_name = std::string(languageName);
    return missing;
  }
  return Parse(bytes, languageName);
}

LanguageMessages LanguagePack::Messages() const {
  LanguageMessages messages;
  // Built-in keys come first, with their built-in text as default, so each is present even when
  // the pack lacks it.
  for (const MessageDefault& message : BuiltInMessages())
    messages.Set(message.Key, m_profile.ReadString(kMessagesSection, message.Key, message.Text));
  // Keys beyond the built-in ones, for texts added later.
  for (const IniProfile::Entry& entry : m_profile.ReadSection(kMessagesSection)) {
    // Lines without "=" are ignored, and built-in keys are skipped ignoring case, so a differently
    // cased copy is not stored again under its own spelling.
    if (!entry.hasEquals || IsBuiltInMessage(entry.key)) continue;
    messages.Set(entry.key, m_profile.ReadString(kMessagesSection, entry.key, entry.value));
  }
  return messages;
}

LanguageSection LanguagePack::Section(std::string_view window) const {
  LanguageSection section;
  section.Window = std::string(window);
  for (const IniProfile::Entry& entry : m_profile.ReadSection(window)) {
    if (!entry.hasEquals) continue;
    PackLine line;
    // Split at the first dot: "btnOK.Caption" gives component "btnOK" and property "Caption",
    // "a.b.c" gives "a" and "b.c". No dot, or one at the start as in ".Caption", keeps the whole
    // key as property with an empty component, a line for the window itself.
    const size_t dot = entry.key.find('.');
    if (dot == std::string::npos || dot == 0) {
      line.Property = entry.key;
    } else {
      line.Component = std::string(Trim(std::string_view(entry.key).substr(0, dot)));
      line.Property = std::string(Trim(std::string_view(entry.key).substr(dot + 1)));
    }
    line.Value = entry.value;
    section.Lines.push_back(std::move(line));
  }
  return section;
}

std::string VersionText(const LanguageMessages& messages) {
  // A pack text for MS_Ver without "%1" comes out unchanged.
  return FillPlaceholder(messages.Text("MS_Ver"), "%1", PICTAVO_VERSION);
}

}  // namespace pictavo

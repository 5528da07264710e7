/*
 * Turns text and raw bytes into the forms a PDF writer puts into its output: literal-string
 * escapes, name escapes, and text strings either as UTF-16BE with a byte-order mark or as one
 * WinAnsiEncoding byte per character. Both text converters first pass the UTF-8 input through
 * DecodeUtf8, so malformed input reaches them as U+FFFD and not as raw bytes; WinAnsi lacks that
 * character, so it comes out as '?'. EncodeUtf8 writes one decoded code point back as UTF-8. No
 * function keeps state between calls.
 */
#include "pdf/pdf_text_encoding.h"

namespace pictavo {

// Only backslashes are added; the enclosing parentheses are left to the caller. Escaping every
// parenthesis means the output is valid whether or not the parentheses in the input are balanced.
std::string EscapeString(const std::string& bytes) {
  std::string out;
  // Room for a few escapes; more escapes just make the string grow.
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '(':
        out += "\\(";
        break;
      case ')':
        out += "\\)";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EscapeName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  // Iterating as unsigned char keeps bytes of 0x80 and above positive, so c >> 4 indexes kHex
  // correctly. For example, a space (0x20) becomes "#20" and byte 0xE9 becomes "#E9".
  for (unsigned char c : name) {
    if (c >= 0x21 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// An empty string counts as ASCII.
bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::vector<char32_t> DecodeUtf8(const std::string& text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  // The bytes are read as unsigned so that the lead-byte comparisons and masks below treat
  // 0x80..0xFF as large values, not negative ones.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // A lead byte gives the number of continuation bytes and the smallest code point that length
    // may encode. Stray continuation bytes (0x80..0xBF) and 0xF8..0xFF reach the final else and
    // become U+FFFD.
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The lead byte and all its continuation bytes must lie inside the text. For example,
    // "\xE2\x82" at the end has i=0, extra=2, n=2, so the check fails and yields U+FFFD; the 0x82
    // that follows then yields a second U+FFFD.
    bool ok = i + static_cast<size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 builds 0, which is below 0x80. Values above
    // U+10FFFF and UTF-16 surrogate values are rejected too.
    if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so each following byte is checked again as a possible start
      // of a sequence.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// The byte count follows the size of the value. For example, U+00E9 is below 0x800, which gives
// 0xC0|3 = C3 and 0x80|0x29 = A9.
std::string EncodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// An empty input gives just the two mark bytes FE FF.
std::string Utf8ToUtf16BeWithBom(const std::string& text) {
  std::string out = "\xFE\xFF";
  // Writes one 16-bit unit with its high byte first (big-endian).
  auto put = [&out](char32_t unit) {
    out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xFF);
  };
  for (char32_t cp : DecodeUtf8(text)) {
    // A code point outside the BMP is split into a surrogate pair. For example, U+1F600 - 0x10000
    // = 0xF600, and 0xF600 >> 10 = 0x3D gives D83D, while 0xF600 & 0x3FF = 0x200 gives DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

namespace {

// WinAnsiEncoding bytes 0x80..0x9F; 0 marks a byte with no character.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF keep their own value as the byte. Any other code
// point is looked up in the table, where index i stands for byte 0x80 + i; a code point not found
// becomes '?'.
char ToWinAnsi(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Utf8ToWinAnsi(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Every code point takes at least one input byte and gives exactly one output byte, so the input
  // size is an upper bound for the output.
  for (char32_t cp : DecodeUtf8(text)) out += ToWinAnsi(cp);
  return out;
}

}  // namespace pictavo

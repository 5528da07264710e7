#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictavo {

// Backslash escapes for the inside of a PDF literal string: \b \t \n \f \r,
// parentheses and backslash; every other byte passes unchanged.
std::string EscapeString(const std::string& bytes);

// Name bytes outside 0x21..0x7E become "#" and two uppercase hex digits.
std::string EscapeName(const std::string& name);

bool IsAscii(const std::string& text);

// Code points of UTF-8 text; a byte that does not start a well-formed
// sequence becomes U+FFFD.
std::vector<char32_t> DecodeUtf8(const std::string& text);
std::string EncodeUtf8(char32_t codePoint);

// PDF text string bytes: the byte-order mark FE FF, then UTF-16BE.
std::string Utf8ToUtf16BeWithBom(const std::string& text);

// One byte per character in WinAnsiEncoding; characters it lacks become '?'.
std::string Utf8ToWinAnsi(const std::string& text);

}  // namespace pictavo

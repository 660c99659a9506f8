// The character classes of ASCII that every reader of outside text shares: HTML's and URLs'
// white space, letters, digits, the characters of a URL scheme, and the small letter of a capital.
// They take any byte (or code point) and answer false for everything outside ASCII, whatever the
// locale.
#pragma once

namespace lumaret {

// HTML's ASCII white space: space, tab, line feed, form feed, carriage return.
constexpr bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
// A blank within a header line: space or tab only.
constexpr bool IsBlank(char32_t c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsAsciiAlnum(char32_t c) { return IsAsciiLetter(c) || IsDigit(c); }
constexpr bool IsHexDigit(char32_t c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// A letter, digit, "+", "-" or "." (RFC 3986's scheme characters after the first letter).
constexpr bool IsSchemeCharacter(char32_t c) {
  return IsAsciiAlnum(c) || c == '+' || c == '-' || c == '.';
}

// A control character: below 20 hexadecimal, or 7F.
constexpr bool IsControl(char32_t c) { return c < 0x20 || c == 0x7f; }

// The byte as a code point, so that a char above 7F is never a negative value.
constexpr char32_t Code(char c) { return static_cast<unsigned char>(c); }

// An ASCII capital as its small letter; every other byte (UTF-8's included) as it is.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace lumaret

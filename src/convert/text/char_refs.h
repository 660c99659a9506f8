// HTML character references: the named ones of the HTML standard's list and the decimal and
// hexadecimal forms, found the way an HTML reader finds them in a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumaret {

struct CharReference {
  std::size_t length = 0;  // in code units from the "&"; 0 when no reference starts there
  char32_t first = 0;      // 0 when the reference stands for nothing (a control character)
  char32_t second = 0;     // a second character, for the few names that stand for two; else 0
};

// A control character that a page's text never shows, written literally or as a reference: NUL
// and the C0 controls but tab, line feed and carriage return, DEL, and the C1 controls (as code
// points, 80-9F).
constexpr bool IsDroppedControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

// The standard reads references in text and in attribute values by two rules (see ReferenceAt).
enum class ReferencePlace { kText, kAttribute };

// The reference that starts at text[at] (an "&"):
// - "&#" decimal digits or "&#x" hexadecimal digits, with or without ";". A value of 0, a
//   surrogate or one above U+10FFFF stands for U+FFFD; 80-9F for the Windows-1252 character
//   of that byte, as browsers read it. A control character other than tab, line feed and
//   carriage return (what is left of 01-1F, 7F-9F) stands for nothing.
// - "&" name ";" for every name of the list, the longest that matches. The old names that the
//   list also has without ";" match as a prefix: in text always ("&notit;" is "¬" and "it;"),
//   in an attribute value only when what follows is neither a letter, a digit nor "=", so that a
//   query such as "?a=1&copy=2" in a link stays as it is.
// Anything else (an unknown name, "&#" without digits, a lone "&") is no reference.
CharReference ReferenceAt(std::string_view text, std::size_t at, ReferencePlace place);

// text with its references decoded as ReferenceAt reads them in place, appended to out as UTF-8;
// the rest of text is copied as it is. False when a reference stood for nothing (where the
// standard's parser would keep the control character).
bool AppendDecoded(std::string_view text, ReferencePlace place, std::string& out);

}  // namespace lumaret

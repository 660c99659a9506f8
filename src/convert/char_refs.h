// HTML character references: the named ones of the HTML standard's list and the decimal and
// hexadecimal forms, found the way an HTML reader finds them in a text.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumaret {

struct CharReference {
  std::size_t length = 0;  // in code units from the "&"; 0 when no reference starts there
  char32_t first = 0;
  char32_t second = 0;  // a second character, for the few names that stand for two; else 0
};

// The reference that starts at text[at] (an "&"):
// - "&#" decimal digits or "&#x" hexadecimal digits, with or without ";". A value of 0, a
//   surrogate or one above U+10FFFF stands for U+FFFD; 80-9F for the Windows-1252 character
//   of that byte, as browsers read it.
// - "&" name ";" for every name of the list; the old names that the list also has without ";"
//   only when what follows is neither a letter, a digit nor "=", so that a query such as
//   "?a=1&copy=2" in a link stays as it is.
// Anything else (an unknown name, "&#" without digits, a lone "&") is no reference.
CharReference ReferenceAt(std::string_view text, std::size_t at);

}  // namespace lumaret

// Decoding a page from its encoding into UTF-8 with ICU's converters, a piece at a time, so that
// no whole-page copy in UTF-16 is ever held, and to at most a given number of bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumaret {

struct DecodedText {
  std::string text;      // UTF-8; a sequence the encoding does not allow is U+FFFD
  bool cut = false;      // true when the page decodes to more than the limit: text stops before
  bool invalid = false;  // true when the bytes held a sequence the encoding does not allow
  // What went wrong when ICU could not open the converter or failed while decoding (text then
  // holds what came before); empty when nothing did.
  std::string failure;
};

// bytes, in encoding (a converter name), as UTF-8, stopping at a character boundary within limit
// bytes.
DecodedText DecodeToUtf8(std::string_view bytes, const std::string& encoding, std::size_t limit);

// True when bytes hold a sequence that encoding does not allow, or one that it reads as a C1
// control (or it cannot be opened); stops at the first.
bool MeetsInvalidSequences(std::string_view bytes, const std::string& encoding);

}  // namespace lumaret

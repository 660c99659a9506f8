// Which encoding a fetched page is in, found as a browser finds it: the header's charset, a
// byte-order mark, a meta declaration where the HTML tokenizer sees a meta start tag, then a
// guess. Labels are those of the Encoding Standard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumaret {

// The converter name for an Encoding Standard label such as "UTF-8", " latin2" or "gb2312"
// (white space around it dropped, letters in any case), or empty when the label is none or its
// encoding cannot be read ("replacement"). Labels of ISO-8859-1 and US-ASCII give windows-1252,
// UTF-16 without an order gives UTF-16LE, as the standard says.
std::string UsableEncoding(std::string_view label);

struct PageEncoding {
  std::string name;            // a converter name that UsableEncoding gave
  std::size_t markLength = 0;  // the byte-order mark's bytes, to be skipped; 0 when none
  // Set when a declared legacy encoding was overruled because the page is UTF-8: the label.
  std::string overruledLabel;
};

// The encoding a page is read in, the first of: the header's charset parameter (quotes around
// it dropped); a byte-order mark; the first meta start tag, anywhere in the page, with a usable
// charset attribute, or with http-equiv="content-type" and a charset in its content (a tag the
// page ends inside or a value with an unmatched quote declares nothing; UTF-16 declared so
// means UTF-8); UTF-8 when the bytes are valid UTF-8; windows-1252. A label that cannot be used
// falls to the next way. A declared legacy multi-byte or single-byte encoding that meets
// sequences it does not allow, on a page that is valid UTF-8 with multi-byte sequences, gives
// UTF-8. A mark is skipped when it decides or marks the header's own encoding; a mark of another
// encoding stays in the page.
PageEncoding DetectEncoding(std::string_view page, std::string_view headerCharset);

// The label of the first meta declaration as above, or empty.
std::string MetaEncodingLabel(std::string_view page);

}  // namespace lumaret

// Reading mode: a fetched page is decoded from its own encoding, its character references are
// resolved, and every character is written as the handheld's screen can show it, before the
// page goes through the HTML rules or the text reflow. Off by default: without it the handheld
// gets the page's bytes as they came. The transliterators and the spellings found are kept for
// the life of the process; like the rest of the conversion, this is for one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/document.h"

namespace lumaret {

// What the handheld's font can show.
enum class HandheldCharset { kWindows1250, kAscii };

struct ReadingSettings {
  bool on = false;
  HandheldCharset charset = HandheldCharset::kWindows1250;
};

// The converter name for an encoding label such as "UTF-8" or " latin2", or empty when the
// label cannot be used. The labels "iso-8859-1" and "us-ascii" give windows-1252, as in every
// browser: pages so labelled use its extra characters.
std::string UsableEncoding(std::string_view label);

struct PageEncoding {
  std::string name;            // a converter name that UsableEncoding gave
  std::size_t markLength = 0;  // the byte-order mark's bytes, to be skipped; 0 when none
};

// The encoding a page is read in, the first of: the header's charset parameter; a byte-order
// mark; a <meta charset> or <meta http-equiv="Content-Type" content="...charset=..."> that
// starts within the first 1024 bytes; UTF-8 when the bytes are valid UTF-8; windows-1252. A
// label that cannot be used falls to the next way. A mark is skipped whichever way decided.
PageEncoding DetectEncoding(std::string_view page, std::string_view headerCharset);

// The page decoded from its encoding (as DetectEncoding finds it) into UTF-8, its byte-order
// mark skipped; a UTF-8 page is returned as it is.
std::string DecodedPage(std::string_view page, std::string_view headerCharset);

// The page decoded, its references resolved and written in charset:
// - "&lt;", "&gt;" and "&amp;" stay, as does every "<", ">" or "&" that decoding or spelling
//   makes, so that no markup appears that was not there; a quote that would end an attribute
//   value is written "&quot;" or "&#39;";
// - c, s, z with caron and their capitals are "cx", "sx", "zx", "Cx", "Sx", "Zx";
// - the no-break space is byte A0 under windows-1250 and a space under ASCII;
// - a character the charset has is its byte; any other is spelled in Latin letters as ICU's
//   transliterators spell it (other scripts by Any-Latin, then Latin-ASCII), "?" when there is
//   no such spelling; invisible format characters are dropped;
// - in the value of an href, src or action attribute a non-ASCII character is written as its
//   UTF-8 bytes in %XX form, so that the link still leads where it did.
void MakeReadable(Document& doc, std::string_view headerCharset, HandheldCharset charset);

}  // namespace lumaret

// Reading mode: a fetched page is decoded from its own encoding (once: the lean and article modes
// parse the same text), its character references are resolved, and every character is written
// as the handheld's screen can show it, before the page goes through the HTML rules or the text
// reflow. Off by default: without it the handheld
// gets the page's bytes as they came. Finding the encoding is encoding_detection.h's, decoding
// page_decoding.h's, writing for the handheld handheld_writer.h's; like the rest of the
// conversion, this is for one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "convert/rules/document.h"
#include "convert/text/encoding_detection.h"
#include "convert/text/handheld_charset.h"

namespace lumaret {

struct ReadingSettings {
  bool on = false;
  HandheldCharset charset = HandheldCharset::kWindows1250;

  bool operator==(const ReadingSettings&) const = default;
};

// A fetched page as every mode that reads it works on it: decoded once.
struct DecodedPage {
  std::string text;             // UTF-8, without its byte-order mark
  PageEncoding encoding;        // how its encoding was found
  std::size_t fetchedSize = 0;  // its bytes as fetched
  bool cut = false;             // decoding stopped at kMaxProcessedCopy bytes of text
};

// Decodes fetched (headerCharset: the header's charset parameter) from the encoding that
// DetectEncoding finds, or from encoding, into UTF-8; a UTF-8 page is moved, not copied. Takes
// fetched only when it succeeds: an error, with fetched as it was, when it cannot be decoded.
Result<DecodedPage> DecodePage(std::string&& fetched, std::string_view headerCharset);
Result<DecodedPage> DecodePage(std::string&& fetched, PageEncoding encoding);

// UTF-8 text for a parser: its control characters but the form feed dropped, as ReadableText
// drops them, before a parser would write some of them as U+FFFD.
std::string TextForParser(std::string_view utf8);

// The page written in charset, at most kMaxProcessedCopy bytes of it (a page cut there, or cut
// when it was decoded, ends with kCutNote):
// - "&lt;", "&gt;" and "&amp;" stay, as does every "<", ">" or "&" that decoding or spelling
//   makes, so that no markup appears that was not there; a quote that would end an attribute
//   value is written "&quot;" or "&#39;";
// - c, s, z with caron and their capitals are "cx", "sx", "zx", "Cx", "Sx", "Zx";
// - the no-break space is byte A0 under windows-1250 and a space under ASCII;
// - a control character (IsDroppedControl), from the page's bytes or from a reference, is
//   dropped, in every encoding; a form feed that separates markup (in a tag, a comment, script
//   or style) is a space;
// - a character the charset has is its byte; any other is spelled as the handheld writer spells
//   it (handheld_writer.h: ICU's transliterators between rules of our own, romanised runs set
//   apart from Latin letters and digits), "?" when there is no such spelling; invisible format
//   characters are dropped;
// - in the value of an href, src or action attribute a non-ASCII character is written as its
//   UTF-8 bytes in %XX form, so that the link still leads where it did.
std::string ReadableText(DecodedPage page, HandheldCharset charset);

// DecodePage and ReadableText in one, on doc. Returns a line for the operator's log when the way
// the page's encoding was found deserves one (EncodingNote), else empty; an error, with doc as it
// was, when the page cannot be decoded.
Result<std::string> MakeReadable(Document& doc, std::string_view headerCharset,
                                 HandheldCharset charset);

}  // namespace lumaret

// Which encoding a fetched page is in, found in the order of the Encoding Standard and the HTML
// standard: a byte-order mark, the header's charset, the HTML standard's
// prescan of the first bytes, then a guess; a meta start tag that the HTML lexer sees later
// changes a prescanned or guessed encoding. Labels are those of the Encoding Standard.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumaret {

// The converter name for an Encoding Standard label such as "UTF-8", " latin2" or "gb2312"
// (white space around it dropped, letters in any case), or empty when the label is none or its
// encoding cannot be read ("replacement"). Labels of ISO-8859-1 and US-ASCII give windows-1252,
// UTF-16 without an order gives UTF-16LE, as the standard says.
std::string UsableEncoding(std::string_view label);

// The bytes the prescan reads, as the HTML standard advises.
inline constexpr std::size_t kPrescanBytes = 1024;

// A page without any label is read as UTF-8 when at least this share (in percent) of its bytes
// beyond ASCII form UTF-8 sequences: a page cut inside a character, or with a stray byte, is
// still UTF-8.
inline constexpr std::size_t kUtf8SharePercent = 99;
// The name of UTF-8 as PageEncoding gives it.
inline constexpr std::string_view kUtf8 = "UTF-8";

struct PageEncoding {
  std::string name;            // a converter name that UsableEncoding gave
  std::size_t markLength = 0;  // the byte-order mark's bytes, to be skipped; 0 when none
  // Set when a declared legacy encoding was overruled because the page is UTF-8: the label.
  std::string overruledLabel;
  // On a page without a label read as UTF-8: its bytes beyond ASCII, and those of them that are
  // not UTF-8 (each ill-formed sequence reads as U+FFFD, as the Encoding Standard decodes it).
  std::size_t beyondAscii = 0;
  std::size_t notUtf8 = 0;
};

// An encoding a page declares: the label as read, and its converter name (never empty).
struct DeclaredEncoding {
  std::string label;
  std::string name;
};

// The encoding a page is read in, the first of:
// - a byte-order mark (UTF-8, UTF-16BE, UTF-16LE), which is skipped;
// - the header's charset parameter (quotes around it dropped), when usable; "UTF-16" is
//   little-endian;
// - the first meta start tag that the lexer sees anywhere in the page and that declares a usable
//   encoding (MetaDeclaration), as the HTML standard changes a prescanned or guessed encoding
//   while parsing, else the prescan of the first kPrescanBytes bytes (Prescan); a UTF-16 that the
//   prescan finds in an XML declaration stands, as the lexer sees no tags in its bytes;
// - without any of these, UTF-8 when at least kUtf8SharePercent of the bytes beyond ASCII are
//   UTF-8, else windows-1252.
// A declared legacy multi-byte or single-byte encoding that meets sequences it does not allow,
// on a page that is valid UTF-8 with multi-byte sequences, gives UTF-8.
PageEncoding DetectEncoding(std::string_view page, std::string_view headerCharset);

// The HTML standard's "prescan a byte stream to determine its encoding" over bytes, step by step
// (the UTF-16 XML declarations, comments, meta tags and their attributes, other tags, "<!", "</"
// and "<?"), with "get an XML encoding" when the bytes run out first; empty then, or when what it
// finds is no usable encoding. A declared UTF-16 means UTF-8.
std::optional<DeclaredEncoding> Prescan(std::string_view bytes);

// The encoding the first meta start tag of page (as the lexer reads it: outside comments, raw
// text and other tags, and closed) declares by the rule with which the HTML standard changes the
// encoding while parsing: a charset attribute whose value is a usable label, else http-equiv
// "content-type" (any case, nothing around it) with a content that holds a usable charset;
// values with their character references decoded. A declared UTF-16 means UTF-8.
std::optional<DeclaredEncoding> MetaDeclaration(std::string_view page);

// The line for the operator's log that the way the page's encoding was found deserves, or empty.
std::string EncodingNote(const PageEncoding& encoding);

}  // namespace lumaret

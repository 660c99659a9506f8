// The page as the HTML5 parser is handed it (ParserInput) and the attributes it keeps for the
// writers of the tree (html_tree.h).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// The names of the attributes one writer of the tree reads, as that writer declares them
// (kLeanAttributes, kArticleAttributes); the tree keeps those its readers name and its own.
using AttributeNames = std::span<const std::string_view>;

// The page as the parser is handed it, made in one pass of the lexer. The parser reads text one
// character at a time, so most of its work was the page's text and indentation; here it gets the
// tags with short marks in place of long texts and attribute values, which are carried beside
// it (decoded as the parser would decode them) until the tree takes them back. Left out: what no
// user of the tree reads (what comments say, the content of script and style but the page's
// structured data, unread
// attributes, and any attribute of a tag past its 256th), and the blanks after the first of a run
// outside preformatted text, which no user of the tree counts.
class ParserInput {
 public:
  ParserInput(std::string_view utf8, std::span<const AttributeNames> readers);
  // The openings less the closings of the page's tags: how deep its elements can nest.
  std::size_t UnclosedTags() const { return m_unclosedTags; }
  // The start tags and comments (bogus ones, such as "<?>", too): each costs the parser a node.
  std::size_t StartTags() const { return m_startTags; }

  // What the parser is handed, and whether texts are carried beside it.
  std::string_view Markup() const { return m_markup; }
  bool Carries() const { return !m_carriedEnds.empty(); }
  // True when text, as the parser copied it, holds a mark.
  static bool Marked(std::string_view text);
  // Appends marked with every mark in it given its text back.
  void AppendTakenBack(std::string_view marked, std::string& out) const;
  // The content of the page's <script type="application/ld+json"> elements, in page order, at
  // most kMaxStructuredData bytes in all: what the page says of itself (its author, its date).
  const std::vector<std::string>& StructuredData() const { return m_structuredData; }

 private:
  friend class ParserInputWriter;
  std::string m_markup;
  std::string m_carried;                   // the carried texts, one after another
  std::vector<std::size_t> m_carriedEnds;  // where each ends in m_carried
  std::size_t m_unclosedTags = 0;
  std::size_t m_startTags = 0;
  std::vector<std::string> m_structuredData;
};

// Structured data past this is left out: a page's own description is a few kilobytes.
inline constexpr std::size_t kMaxStructuredData = std::size_t{64} * 1024;

// True for the attributes the tree keeps: those one of readers names, and those the tree's own
// questions read (NeverShown, FormulaText) (hidden, aria-hidden, style, alttext).
bool ReadAttribute(std::string_view name, std::span<const AttributeNames> readers);

// Appends page bytes as they stand, but for a numeric reference of more digits than any code
// point needs, which goes as "&#xFFFD;" (the parser would read its value into 32 bits).
void AppendForParser(std::string_view bytes, std::string& out);

}  // namespace lumaret

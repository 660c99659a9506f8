// Checks of a page split into parts, shared by the small cases and the corpus: the parts joined
// without their links are the page less the tags left out (each gap a whole tag, named by the
// part's note), each part with its links fits the limit, its links have the expected form (an
// open anchor closed before the next link), no cut falls inside a tag, and (unless forced cuts
// are allowed) none inside a character reference or a <pre> line. What is a tag is the one HTML
// lexer's answer, read here from the page's start on its own. Where the page offers no such place
// the cut is forced: inside a <pre> line only when the second half of the part holds no line end,
// anywhere else only outside a reference and a UTF-8 sequence.
#pragma once

#include <cctype>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "convert/text/html_lexer.h"
#include "convert/pages/parts.h"

namespace lumaret::parts_check {

// Where a cut before page[c] would fall, read from the start of the page.
struct Place {
  bool inTag = false;
  bool inPre = false;
  bool inReference = false;
  bool inAnchor = false;
  std::size_t tagStart = 0;  // where the tag begins, when inTag
};

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads the page's tokens from its start; At must be asked for positions that never go back.
class Scanner {
 public:
  explicit Scanner(std::string_view page) : m_page(page), m_lexer(page) {
    m_have = m_lexer.Next(m_token);
  }

  // Where a cut before page[c] would fall.
  Place At(std::size_t c) {
    while (m_have && m_token.end <= c) {
      if (m_token.IsTag("pre")) m_place.inPre = m_token.kind == HtmlTokenKind::kStartTag;
      if (m_token.IsTag("a")) m_place.inAnchor = m_token.kind == HtmlTokenKind::kStartTag;
      m_have = m_lexer.Next(m_token);
    }
    Place place = m_place;
    const bool markup =
        m_token.kind != HtmlTokenKind::kText && m_token.kind != HtmlTokenKind::kRawText;
    place.inTag = m_have && markup && c > m_token.begin;
    place.tagStart = m_token.begin;
    // Inside "&name;": an "&", then reference characters up to the cut and on to a ";".
    std::size_t amp = c;
    while (amp > 0 && c - amp < 32 && IsReference(m_page[amp - 1])) --amp;
    if (amp > 0 && m_page[amp - 1] == '&' && c < m_page.size()) {
      std::size_t after = c;
      while (after < m_page.size() && IsReference(m_page[after])) ++after;
      place.inReference = after < m_page.size() && m_page[after] == ';';
    }
    return place;
  }

 private:
  static bool IsReference(char ch) { return IsLetter(ch) || (ch >= '0' && ch <= '9') || ch == '#'; }

  std::string_view m_page;
  HtmlLexer m_lexer;
  HtmlToken m_token;
  bool m_have = false;
  Place m_place;
};

// Checks parted against page and limit; every cut may be forced where allowForced says so.
inline void CheckParts(std::string_view page, const PartedPage& parted, std::size_t limit,
                       bool allowForced = false) {
  ASSERT_GE(parted.Count(), 1U);
  EXPECT_EQ(parted.Page(), page);
  // The title every part after the first starts with is the page's own.
  if (!parted.Title().empty()) {
    std::string opening = parted.Title().substr(0, 6);
    for (char& c : opening) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(opening, "<title") << parted.Title();
    EXPECT_NE(page.find(parted.Title()), std::string::npos);
  }
  const std::regex id("[0-9a-f]{8}");
  EXPECT_TRUE(std::regex_match(parted.Id(), id)) << parted.Id();
  const std::regex note(R"(\[(a tag|[0-9]+ tags) of ([0-9]+) characters (was|were) left out\])");
  const std::string count = std::to_string(parted.Count());
  std::size_t at = 0;
  Scanner scanner(page);
  for (std::size_t n = 1; n <= parted.Count(); ++n) {
    SCOPED_TRACE("part " + std::to_string(n) + " of " + count);
    const std::string part = parted.Part(n);
    const std::string_view text = parted.Text(n);
    EXPECT_LE(part.size(), limit);
    const auto offset = static_cast<std::size_t>(text.data() - parted.Page().data());
    ASSERT_GE(offset, at);
    // Tags left out lie between the last part and this one, and this one's note says so.
    std::string leftOut;
    if (offset > at) {
      EXPECT_EQ(page[at], '<');
      EXPECT_FALSE(scanner.At(at).inTag);
      std::smatch found;
      ASSERT_TRUE(std::regex_search(part, found, note)) << part.substr(0, 300);
      EXPECT_EQ(found[2].str(), std::to_string(offset - at));
      leftOut = found[0].str();
      EXPECT_FALSE(scanner.At(offset).inTag) << "a tag left out in part";
    } else {
      EXPECT_FALSE(text.empty());
    }
    at = offset;
    const std::size_t textAt = part.find(leftOut + std::string(text));
    ASSERT_NE(textAt, std::string::npos);
    const std::string back = part.substr(0, textAt);
    const std::string next = part.substr(textAt + leftOut.size() + text.size());
    const Place start = scanner.At(at);
    // A line end outside a tag in the second half of the part.
    bool lineEndLate = false;
    for (std::size_t c = at + text.size() / 2; c < at + text.size(); ++c) {
      const Place place = scanner.At(c);
      lineEndLate =
          lineEndLate || (c > 0 && !place.inTag && (page[c - 1] == '\r' || page[c - 1] == '\n'));
    }
    if (n == 1) {
      EXPECT_EQ(back, "");
    } else {
      EXPECT_EQ(back, parted.Title() + "<a href=\"" + parted.PartUrl(n - 1) + "\">&lt;&lt; part " +
                          std::to_string(n - 1) + " of " + count + "</a><hr>" +
                          (start.inPre ? "<pre>" : ""));
    }
    const Place end = scanner.At(at + text.size());
    if (n == parted.Count()) {
      EXPECT_EQ(next, "");
    } else {
      EXPECT_EQ(next, std::string(end.inAnchor ? "</a>" : "") + (end.inPre ? "</pre>" : "") +
                          "<hr><a href=\"" + parted.PartUrl(n + 1) + "\">part " +
                          std::to_string(n + 1) + " of " + count + " &gt;&gt;</a>");
      const std::size_t cut = at + text.size();
      const char before = page[cut - 1];
      const char after = page[cut];
      const bool lineEnd = before == '\r' || before == '\n';
      const bool boundary = before == ' ' || before == '>' || after == '<' || lineEnd;
      EXPECT_FALSE(end.inTag) << "a cut inside a tag: " << page.substr(cut - 20, 40);
      EXPECT_FALSE(end.inReference) << page.substr(cut - 10, 20);
      if (!boundary) {
        EXPECT_NE(static_cast<unsigned char>(after) & 0xc0, 0x80) << "a UTF-8 sequence is split";
      }
      if (!allowForced) {
        if (end.inPre && !lineEnd) {
          EXPECT_FALSE(lineEndLate) << "a cut inside a <pre> line: " << page.substr(cut - 20, 40);
        } else {
          EXPECT_TRUE(boundary) << page.substr(cut - 20, 40);
        }
      }
    }
    at += text.size();
  }
  EXPECT_EQ(at, page.size());
}

}  // namespace lumaret::parts_check

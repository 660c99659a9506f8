// Checks of a page split into parts, shared by the small cases and the corpus: the parts joined
// without their links are the page, each part with its links fits the limit, its links have the
// expected form, and (unless forced cuts are allowed) no cut falls inside a tag, a character
// reference or a <pre> line. The page is read here on its own, not with the splitter's scanner.
// Where the page offers no such place the cut is forced: inside a tag only when the tag began
// before the part (it is longer than a part), inside a <pre> line only when the second half of
// the part holds no line end, anywhere else only outside a reference and a UTF-8 sequence.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>
#include <string_view>

#include "convert/parts.h"

namespace lumaret::parts_check {

// Where a cut before page[c] would fall, read from the start of the page.
struct Place {
  bool inTag = false;
  bool inPre = false;
  bool inReference = false;
  std::size_t tagStart = 0;  // where the tag begins, when inTag
};

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads the page from its start; At must be asked for positions that never go back.
class Scanner {
 public:
  explicit Scanner(std::string_view page) : m_page(page) {}

  // Where a cut before page[c] would fall.
  Place At(std::size_t c) {
    for (; m_at < c; ++m_at) Step(m_page[m_at], m_at);
    Place place = m_place;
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

  void Step(char ch, std::size_t i) {
    if (!m_place.inTag) {
      if (ch == '<' && i + 1 < m_page.size() &&
          (IsLetter(m_page[i + 1]) || m_page[i + 1] == '/' || m_page[i + 1] == '!' ||
           m_page[i + 1] == '?')) {
        m_place.inTag = true;
        m_place.tagStart = i;
        m_previous = 0;
      }
      return;
    }
    if (m_quote != 0) {
      if (ch == m_quote) m_quote = 0;
      return;
    }
    if (ch == '>') {
      m_place.inTag = false;
      std::string name;
      for (std::size_t k = m_place.tagStart + 1; k < i && (IsLetter(m_page[k]) || m_page[k] == '/');
           ++k) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(m_page[k])));
      }
      if (name == "pre") m_place.inPre = true;
      if (name == "/pre") m_place.inPre = false;
    } else if ((ch == '"' || ch == '\'') && m_previous == '=') {
      m_quote = ch;
    }
    if (ch != ' ') m_previous = ch;
  }

  std::string_view m_page;
  std::size_t m_at = 0;
  Place m_place;
  char m_quote = 0;
  char m_previous = 0;  // the last character inside the tag that is no blank
};

// Checks parted against page and limit; every cut may be forced where allowForced says so.
inline void CheckParts(std::string_view page, const PartedPage& parted, std::size_t limit,
                       bool allowForced = false) {
  ASSERT_GE(parted.Count(), 1U);
  EXPECT_EQ(parted.Page(), page);
  const std::regex id("[0-9a-f]{8}");
  EXPECT_TRUE(std::regex_match(parted.Id(), id)) << parted.Id();
  const std::string count = std::to_string(parted.Count());
  std::string joined;
  std::size_t at = 0;
  Scanner scanner(page);
  for (std::size_t n = 1; n <= parted.Count(); ++n) {
    SCOPED_TRACE("part " + std::to_string(n) + " of " + count);
    const std::string part = parted.Part(n);
    const std::string_view text = parted.Text(n);
    EXPECT_LE(part.size(), limit);
    EXPECT_FALSE(text.empty());
    const std::size_t textAt = part.find(text);
    ASSERT_NE(textAt, std::string::npos);
    const std::string back = part.substr(0, textAt);
    const std::string next = part.substr(textAt + text.size());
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
      EXPECT_EQ(back, "<a href=\"" + parted.PartUrl(n - 1) + "\">&lt;&lt; part " +
                          std::to_string(n) + " of " + count + "</a><hr>" +
                          (start.inPre ? "<pre>" : ""));
    }
    const Place end = scanner.At(at + text.size());
    if (n == parted.Count()) {
      EXPECT_EQ(next, "");
    } else {
      EXPECT_EQ(next, std::string(end.inPre ? "</pre>" : "") + "<hr><a href=\"" +
                          parted.PartUrl(n + 1) + "\">part " + std::to_string(n) + " of " + count +
                          " &gt;&gt;</a>");
      const std::size_t cut = at + text.size();
      const char before = page[cut - 1];
      const char after = page[cut];
      const bool lineEnd = before == '\r' || before == '\n';
      const bool boundary = before == ' ' || before == '>' || after == '<' || lineEnd;
      EXPECT_FALSE(end.inReference) << page.substr(cut - 10, 20);
      if (!boundary) {
        EXPECT_NE(static_cast<unsigned char>(after) & 0xc0, 0x80) << "a UTF-8 sequence is split";
      }
      if (!allowForced) {
        if (end.inTag) {
          EXPECT_LE(end.tagStart, at) << "a cut inside a tag shorter than a part";
        } else if (end.inPre && !lineEnd) {
          EXPECT_FALSE(lineEndLate) << "a cut inside a <pre> line: " << page.substr(cut - 20, 40);
        } else {
          EXPECT_TRUE(boundary) << page.substr(cut - 20, 40);
        }
      }
    }
    joined += text;
    at += text.size();
  }
  EXPECT_EQ(joined, page);
}

}  // namespace lumaret::parts_check

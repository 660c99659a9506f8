// A long text page delivered in parts. Each part, with its links, holds at most the handheld's
// limit of characters; the part after the first starts with a link back, every part but the
// last ends with a link to the next one, and each link names the part it leads to ("<< part 1
// of 12", "part 3 of 12 >>"); every part after the first starts with the page's <title>
// element, so that the handheld names each part as it names the page. The links are URLs under
// kPartUrlPrefix, which the proxy serves itself from the page it keeps. A part ends where the
// handheld can break the page: at a tag boundary or after a blank, never inside a tag or an
// attribute value or a character reference, and inside a <pre> element at the end of a line while
// one fits (a line longer than a part's room is cut where a blank or a tag falls); a part that ends
// inside a <pre> closes it before its link and the next part opens it again after its own; one that
// ends inside an <a> closes it. A tag longer than a part's room is left out, with a note in its
// place ("[a tag of 10240 characters was left out]"). The parts without their links and notes,
// joined, are the page byte for byte less such tags (and less the contents mark, where a contents
// list or nothing stands instead).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/own_host.h"
#include "convert/limits.h"

namespace lumaret {

// A page of Lumaret's own host (common/own_host.h).
inline constexpr std::string_view kPartUrlPrefix = "http://lumaret.invalid/part/";
static_assert(kPartUrlPrefix.starts_with(kOwnPagesUrl));

// Where an article wants its contents list: a long page that holds it opens its first part, at
// that place, with a list of the h2 (else h3) headings after it, a line for each later part
// that links it; anywhere else the mark goes. An anchor, so that the rules leave it as it is.
inline constexpr std::string_view kContentsMark = "<a name=\"lumaret-contents\"></a>";

class PartedPage {
 public:
  // Splits page (the whole converted page of pageUrl) into parts of at most limit characters
  // each, links included. A page that fits limit is one part without links.
  PartedPage(std::string page, std::string_view pageUrl, std::size_t limit = kMaxTextDocument);

  std::size_t Count() const { return m_parts.size(); }
  const std::string& Page() const { return m_page; }
  // Eight hexadecimal digits that tell this page from another in its part URLs.
  const std::string& Id() const { return m_id; }
  std::string PartUrl(std::size_t number) const;

  // The page's <title> element as it stands in the page, or empty when it has none (or one
  // longer than kMaxTitle).
  const std::string& Title() const { return m_title; }

  // Part number (1 to Count()) as the handheld receives it: the title (but in part 1, whose
  // text holds it), back link, the note of tags left out, text, next link.
  std::string Part(std::size_t number) const;
  // The text of part number alone, a piece of Page(); empty only for a part that is nothing but
  // tags left out.
  std::string_view Text(std::size_t number) const;

 private:
  struct Bounds {
    std::size_t begin;
    std::size_t end;
    bool startsInPre = false;
    bool endsInPre = false;
    bool endsInAnchor = false;
    std::size_t leftOutTags = 0;  // tags left out just before begin, and their length
    std::size_t leftOutCharacters = 0;
  };

  struct Heading {
    std::size_t at;    // where its tag starts in the page
    std::string text;  // its text, tags left out
    bool sub;          // an h3
  };

  std::string BackLink(std::size_t number) const;
  std::string NextLink(std::size_t number) const;
  // The contents list for the parts as split: a line for each later part that holds headings.
  std::string Contents() const;

  static constexpr std::size_t kMaxTitle = 256;

  std::string m_page;
  std::string m_id;
  std::string m_title;
  std::vector<Bounds> m_parts;
  std::size_t m_contentsAt = std::string::npos;  // where kContentsMark stands
  std::vector<Heading> m_headings;               // those after kContentsMark
  std::size_t m_contentsRoom = 0;                // what the first part keeps for the list
};

}  // namespace lumaret

// Article extraction: the page's main content found by content scoring, as browsers' reader
// views find it. Paragraph-like blocks score by their length and commas; the score goes to
// their parent and half of it to their grandparent, weighed by class and id hints and scaled by
// the share of text that is not link text. The best candidate, with the siblings that score
// close to it and what lies between them, is written lean under the page's title and byline.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "convert/html_tree.h"

namespace lumaret {

// Less text than this in the best candidate: the page has no article (an index, a form).
inline constexpr std::size_t kMinArticleCharacters = 500;

struct Article {
  std::string page;  // a small UTF-8 HTML page: title, byline, the article lean
  std::size_t keptCharacters = 0;
  std::size_t pageCharacters = 0;  // the visible text of the whole page
};

// The article of the page, or nothing when no candidate is good enough.
std::optional<Article> FindArticle(const HtmlTree& tree);

}  // namespace lumaret

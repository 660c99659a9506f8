// Article extraction: the page's main content found by content scoring, as browsers' reader
// views find it. Paragraph-like blocks score by their length and commas; the score goes to
// their parent and half of it to their grandparent, weighed by class and id hints and scaled by
// the share of text that is not link text. From the best candidate the finder climbs to the
// parent that holds the whole story (or the ancestor several near-best candidates share), and
// searches once more without leaving unlikely blocks out when it finds too little. That
// candidate, with the siblings that score close to it and what lies between them, is written
// lean under the article's own header, or the page's heading and byline, and kContentsMark.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/tree/html_tree.h"
#include "convert/tree/lean.h"

namespace lumaret {

// The attributes the finder reads: the hints (class, id), the byline's marks (rel, itemprop,
// a meta's name or property and content) and the links it counts.
inline constexpr std::array<std::string_view, 8> kArticleAttributes = {
    "class", "id", "rel", "itemprop", "name", "property", "content", "href"};

// What a tree must keep for FindArticle: its own attributes and lean's, which writes the article.
inline constexpr std::array<AttributeNames, 2> kArticleReaders = {
    AttributeNames(kLeanAttributes), AttributeNames(kArticleAttributes)};

// Less text than this in the best candidate: the page has no article (an index, a form).
inline constexpr std::size_t kMinArticleCharacters = 500;

struct Article {
  std::string page;  // a small UTF-8 HTML page: title, byline, the article lean
  std::size_t keptCharacters = 0;
  std::size_t pageCharacters = 0;  // the visible text of the whole page
};

// The article of the page, or nothing when no candidate is good enough. structuredData: the
// page's JSON-LD texts (ParserInput::StructuredData), read for a byline the page shows nowhere
// else.
std::optional<Article> FindArticle(const HtmlTree& tree,
                                   std::span<const std::string> structuredData = {});

}  // namespace lumaret

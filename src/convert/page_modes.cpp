#include "convert/page_modes.h"

#include "convert/article.h"
#include "convert/html_tree.h"
#include "convert/lean.h"
#include "convert/reading.h"

namespace lumaret {
namespace {

// The parser's work on a tag grows with the elements open around it, so a page of a hundred
// thousand unclosed tags would take minutes. The openings less the closings bound how deep
// elements can nest; real pages stay below 3,000, and 20,000 costs half a second at most.
constexpr std::size_t kMaxUnclosedTags = 20000;

// The tree and its writers take some 400 bytes for each element, however few bytes its tag
// takes in the page, so a page of little but tags would need many times its size. Past a floor
// where that does not matter, a page is parsed only when that stays within 20 times its size.
constexpr std::size_t kElementBytes = 400;
constexpr std::size_t kMaxTreeFactor = 20;
constexpr std::size_t kTreeFloor = std::size_t{16} << 20;

}  // namespace

PageModesResult ApplyPageModes(std::string_view page, std::string_view headerCharset,
                               const PageModes& modes) {
  PageModesResult result;
  if (!modes.any()) return result;
  const std::string mode = modes.article ? "ARTICLE: " : "LEAN: ";
  if (page.size() > modes.articleMax) {
    result.logLine = mode + "the page's " + std::to_string(page.size()) +
                     " bytes are more than article_max=" + std::to_string(modes.articleMax) +
                     "; the whole page is sent";
    return result;
  }
  Result<ParserText> decoded = DecodedPage(page, headerCharset);
  if (!decoded) {
    result.logLine = mode + decoded.error() + "; the whole page is sent";
    return result;
  }
  result.encodingNote = std::move(decoded->note);
  const ParserInput input(decoded->text);
  std::string().swap(decoded->text);  // the input holds what the parser needs of it
  if (input.UnclosedTags() > kMaxUnclosedTags) {
    result.logLine = mode + "the page leaves " + std::to_string(input.UnclosedTags()) +
                     " tags unclosed; the whole page is sent";
    return result;
  }
  if (const std::size_t tree = input.StartTags() * kElementBytes;
      tree > kTreeFloor && tree > kMaxTreeFactor * page.size()) {
    result.logLine = mode + "the page's " + std::to_string(input.StartTags()) +
                     " tags would take more than " + std::to_string(kMaxTreeFactor) +
                     " times its size to parse; the whole page is sent";
    return result;
  }
  const HtmlTree tree(input);
  if (modes.article) {
    if (std::optional<Article> article = FindArticle(tree)) {
      result.logLine = "ARTICLE: " + std::to_string(article->keptCharacters) + " of " +
                       std::to_string(article->pageCharacters) + " characters kept";
      result.page = std::move(article->page);
      result.rewritten = true;
      return result;
    }
    result.logLine = "ARTICLE: none found; the whole page is sent";
  }
  result.page = LeanPage(tree);
  result.rewritten = true;
  return result;
}

}  // namespace lumaret

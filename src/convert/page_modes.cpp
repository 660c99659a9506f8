#include "convert/page_modes.h"

#include "convert/article.h"
#include "convert/html_tree.h"
#include "convert/lean.h"
#include "convert/reading.h"

namespace lumaret {

PageModesResult ApplyPageModes(std::string_view page, std::string_view headerCharset,
                               const PageModes& modes) {
  PageModesResult result;
  if (!modes.any()) return result;
  if (page.size() > modes.articleMax) {
    result.logLine = std::string(modes.article ? "ARTICLE" : "LEAN") + ": the page's " +
                     std::to_string(page.size()) +
                     " bytes are more than article_max=" + std::to_string(modes.articleMax) +
                     "; it is sent as it came";
    return result;
  }
  const HtmlTree tree(DecodedPage(page, headerCharset));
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

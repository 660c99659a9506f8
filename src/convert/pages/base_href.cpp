// The page's tags as the one HTML lexer reads them: a <base> in a comment, in raw text or in an
// attribute value is none, and neither is a tag the page ends inside.
#include "convert/pages/base_href.h"

#include "common/ascii.h"
#include "convert/text/html_lexer.h"

namespace lumaret {

std::optional<std::string> FindBaseHref(std::string_view page) {
  HtmlLexer lexer(page);
  HtmlToken token;
  while (lexer.Next(token)) {
    if (token.kind != HtmlTokenKind::kStartTag || !token.closed || !token.IsTag("base")) continue;
    const HtmlAttribute* href = token.Attribute("href");
    if (href == nullptr) continue;
    const std::string value = href->Decoded();
    std::size_t first = 0;
    std::size_t last = value.size();
    while (first < last && IsSpace(Code(value[first]))) ++first;
    while (last > first && IsSpace(Code(value[last - 1]))) --last;
    return value.substr(first, last - first);
  }
  return std::nullopt;
}

}  // namespace lumaret

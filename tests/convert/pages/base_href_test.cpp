#include "convert/pages/base_href.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumaret {
namespace {

TEST(BaseHrefTest, FirstBaseWithAnHrefOutsideTextThatIsNoMarkup) {
  const struct {
    const char* name;
    std::string page;
    std::optional<std::string> href;
  } cases[] = {
      {"double quotes", "<html><head><base href=\"http://h/d/\"></head>", "http://h/d/"},
      {"single quotes, capitals, other attributes", "<BASE target=_top HREF='/docs/' id=x>",
       "/docs/"},
      {"unquoted, self-closing", "<base href=/a/b/ />", "/a/b/"},
      {"references and white space", "<base href=\"  http://h/?a=1&amp;b=&#50;\n\">",
       "http://h/?a=1&b=2"},
      {"the first one with an href wins", "<base target=x><base href=/one/><base href=/two/>",
       "/one/"},
      {"an empty href is one", "<base href=\"\"><base href=/two/>", ""},
      {"none", "<html><body><p>no base</p></body></html>", std::nullopt},
      {"basefont is another element", "<basefont href=/no/>", std::nullopt},
      {"in a comment", "<!-- <base href=/no/> --><p>x", std::nullopt},
      {"in a script", "<script>var s = '<base href=/no/>';</script><base href=/yes/>", "/yes/"},
      {"in a title", "<title><base href=/no/></title>", std::nullopt},
      {"an unclosed script hides the rest", "<script><base href=/no/>", std::nullopt},
      {"an href in another tag", "<a href=/no/>x</a>", std::nullopt},
      {"a tag cut short is none", "<base href=\"/cut", std::nullopt},
      {"in an attribute value", "<p title=\"<base href=/no/>\"><base href=/yes/>", "/yes/"},
      {"a non-ASCII reference, UTF-8", "<base href=\"/caf&eacute;/\">", "/caf\xC3\xA9/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindBaseHref(c.page), c.href);
  }
}

}  // namespace
}  // namespace lumaret

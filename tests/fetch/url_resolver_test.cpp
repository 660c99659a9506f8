#include "fetch/url_resolver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumaret {
namespace {

class ScriptedPrompt : public OperatorPrompt {
 public:
  std::string answer;
  int asked = 0;
  std::string AskAbsoluteUrl() override {
    ++asked;
    return answer;
  }
};

ShortcutHosts TestHosts() {
  return {{"c", "c.test"},    {"d", "d.test/lite"}, {"g", "g.test"},
          {"ntlk", "n.test"}, {"sk", "s.test"},     {"we", "w.test"}};
}

struct ShortcutCase {
  const char* name;
  std::string request;
  std::string expected;
  std::int16_t cursorAfter;
};

TEST(UrlResolverTest, ShortcutWordsExpandWithTheFirstTokenOfTheLine) {
  const ShortcutCase cases[] = {
      {"d: argument is the first token", "find me d", "http://d.test/lite/?q=find", 6},
      {"g without a space: the whole line", "abcdefghg", "http://g.test/m/?q=abcdefghg", 11},
      {"c", "kw______c", "http://c.test/cursor/search.php?query=kw______c", 11},
      {"ntlk", "topic   ntlk", "http://n.test/?l=newtontalk&w=2&r=1&s=topic&q=b", 7},
      {"sk", "query   sk", "http://s.test/c.aspx?q=query", 7},
      {"we", "Ljublja we", "http://w.test/w/index.php?search=Ljublja", 9},
      {"h", "example h", "http://example", 9},
      {"hw", "example hw", "http://www.example", 9},
      {"hc", "example hc", "http://example.com/", 9},
      {"hwc upper case", "example HWC", "http://www.example.com/", 9},
      {"hwc lower case", "example hwc", "http://www.example.com/", 9},
      {"trailing spaces dropped", "x y     d   ", "http://d.test/lite/?q=x", 3},
      {"argument inserted unchanged", "a%20b&\xe4 h", "http://a%20b&\xe4", 9},
  };
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPrompt prompt;
    UrlResolver resolver(TestHosts(), prompt);
    std::int16_t ParPos = 1;
    Result<std::string> url = resolver.Resolve(c.request, ParPos);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(*url, c.expected);
    EXPECT_EQ(resolver.CurrentURL(), c.expected);
    EXPECT_EQ(ParPos, c.cursorAfter);
  }
}

TEST(UrlResolverTest, PromptAnswerIsTakenAsTyped) {
  ScriptedPrompt prompt;
  UrlResolver resolver(TestHosts(), prompt);
  std::int16_t ParPos = 1;
  prompt.answer = " ftp://x/ y ";
  EXPECT_EQ(*resolver.Resolve("GET     A", ParPos), " ftp://x/ y ");
  EXPECT_EQ(ParPos, 1);  // the prompt reads no token
  // A cancelled prompt fetches nothing: the failure says why, and the current URL stays.
  prompt.answer = "";
  const Result<std::string> cancelled = resolver.Resolve("GET     a", ParPos);
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(
      cancelled.error(),
      "the prompt for an absolute URL was cancelled (nothing was typed); nothing was fetched");
  EXPECT_EQ(resolver.CurrentURL(), " ftp://x/ y ");
  EXPECT_EQ(prompt.asked, 2);
}

TEST(UrlResolverTest, ShortcutWithoutHostFailsNamingTheSetting) {
  ScriptedPrompt prompt;
  UrlResolver resolver(DefaultShortcutHosts(), prompt);
  std::int16_t ParPos = 1;
  ASSERT_TRUE(resolver.Resolve("GET     http://host/a/b.html", ParPos).ok());
  for (const char* key : {"c", "sk"}) {
    SCOPED_TRACE(key);
    Result<std::string> url = resolver.Resolve(std::string("word    ") + key, ParPos);
    ASSERT_FALSE(url.ok());
    EXPECT_NE(url.error().find(std::string("set \"") + key + "=\" under [shortcuts]"),
              std::string::npos)
        << url.error();
    EXPECT_EQ(resolver.CurrentURL(), "http://host/a/b.html");
  }
  ShortcutHosts hosts = TestHosts();
  hosts.erase("we");
  UrlResolver missing(hosts, prompt);
  EXPECT_FALSE(missing.Resolve("word    we", ParPos).ok());
}

struct ReferenceCase {
  const char* name;
  std::string base;
  std::string text;
  std::string expected;
};

TEST(UrlResolverTest, ReferencesResolveAgainstTheUrlFetchedLast) {
  const std::string page = "http://host/a/b/page.html";
  const ReferenceCase cases[] = {
      // Appended to the base directory, "../" climbing.
      {"plain", page, "x.html", "http://host/a/b/x.html"},
      {"one up", page, "../x.html", "http://host/a/x.html"},
      {"two up", page, "../../x.html", "http://host/x.html"},
      {"above the host stays at its root", page, "../../../../x", "http://host/x"},
      {"directory base", "http://host/a/", "x", "http://host/a/x"},
      {"empty text gives the directory", "http://host/a/b.html", "", "http://host/a/"},
      {"inner dot segments left for the server", page, "a/../b", "http://host/a/b/a/../b"},
      {"no base: the text itself", "", "x/y.html", "x/y.html"},
      {"no base, '/' form", "", "/x", "/x"},
      {"no base: leading \"../\" dropped", "", "../../x/y.html", "x/y.html"},
      {"spaces and percent signs unchanged", page, "a b%20c", "http://host/a/b/a b%20c"},
      {"'g x' is no shortcut", page, "g x", "http://host/a/b/g x"},
      // Absolute: a scheme and "://" in any letter case.
      {"absolute", page, "http://other/x", "http://other/x"},
      {"absolute upper case", page, "HTTP://host/", "HTTP://host/"},
      {"other scheme", page, "ftp://f/x", "ftp://f/x"},
      {"https", page, "https://s/", "https://s/"},
      {"scheme without //", page, "mailto:x", "http://host/a/b/mailto:x"},
      // The forms resolved as RFC 3986 does.
      {"root path keeps scheme and host", page, "/top.html", "http://host/top.html"},
      {"network path keeps the scheme", "https://host/a/b", "//cdn/x", "https://cdn/x"},
      {"query keeps the path", page + "?old=1", "?q=2", "http://host/a/b/page.html?q=2"},
      {"fragment keeps path and query", page + "?q=1#f", "#g", "http://host/a/b/page.html?q=1#g"},
      {"dot slash", page, "./x", "http://host/a/b/x"},
      {"dot slash then up", page, "./../x", "http://host/a/x"},
      {"bare host counts as its root", "http://host", "x", "http://host/x"},
      {"bare host, up", "http://host", "../x", "http://host/x"},
      {"bare host with query", "http://host?a=/b/c", "x", "http://host/x"},
      {"slash in the base query does not move the directory", "http://h/d/s.php?path=/a/b", "x",
       "http://h/d/x"},
      {"slash in the base fragment", "http://h/d/p#/a/b", "", "http://h/d/"},
      {"port kept", "http://127.0.0.1:8080/a/b", "/c", "http://127.0.0.1:8080/c"},
      // A base that is not absolute (an earlier request with no base).
      {"relative base", "dir/page", "x", "dir/x"},
      {"relative base, up", "d1/d2/page", "../x", "d1/x"},
      {"relative base, up past its start", "page", "../x", "x"},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveReference(c.base, c.text), c.expected);
  }
}

TEST(UrlResolverTest, RequestLinesResolveInTurn) {
  ScriptedPrompt prompt;
  UrlResolver resolver(TestHosts(), prompt);
  const struct {
    std::string request;
    std::string expected;
  } steps[] = {
      {"GET     first.html", ""},  // first relative request: no absolute URL, nothing fetched
      {"GET     http://host/a/b.html   ", "http://host/a/b.html"},
      {"GET     ", "http://host/a/"},  // eight characters: the directory
      {"GET     c.html", "http://host/a/c.html"},
      {"GET", "http://host/a/"},
      {"GET       lead", "http://host/a/  lead"},  // leading spaces stay
      {"needle  d", "http://d.test/lite/?q=needle"},
      {"GET     more", "http://d.test/lite/more"},  // a shortcut's URL is the next base
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.request);
    std::int16_t ParPos = 1;
    Result<std::string> url = resolver.Resolve(step.request, ParPos);
    if (step.expected.empty()) {
      EXPECT_FALSE(url.ok());
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(*url, step.expected);
  }
}

// A relative request with nothing before it gives no absolute URL: most often a URL typed whole
// that lost its first eight characters. Nothing is fetched, and what came is shown.
TEST(UrlResolverTest, RelativeRequestWithNoPageBeforeItIsRefused) {
  for (const std::string request :
       {"http://127.0.0.1:8731/index.html", "GET     x.html", "GET     ../x", "GET     ", "GET"}) {
    SCOPED_TRACE(request);
    ScriptedPrompt prompt;
    UrlResolver resolver(TestHosts(), prompt);
    std::int16_t ParPos = 1;
    const Result<std::string> url = resolver.Resolve(request, ParPos);
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error(),
              "the address has no scheme, so nothing was fetched: it must begin at the ninth "
              "character of the request line, which was \"" +
                  request + "\"");
    EXPECT_EQ(resolver.CurrentURL(), "");
  }
  // The operator's answer to the prompt is taken as typed, scheme or none.
  ScriptedPrompt prompt;
  prompt.answer = "example.org/";
  UrlResolver resolver(TestHosts(), prompt);
  std::int16_t ParPos = 1;
  EXPECT_EQ(*resolver.Resolve("GET     a", ParPos), "example.org/");
}

// The start word, and the start page's searches: the shortcut's URL with the words as the form
// sent them.
TEST(UrlResolverTest, StartWordAndSearchesOfTheStartPage) {
  const struct {
    const char* name;
    std::string request;
    std::string expected;  // empty: fails
  } cases[] = {
      {"the start word", "GET     lumaret", "http://lumaret.invalid/"},
      {"in any letter case", "GET     LuMaReT  ", "http://lumaret.invalid/"},
      {"words as sent", "GET     http://lumaret.invalid/search/d?q=two+words",
       "http://d.test/lite/?q=two+words"},
      {"escapes kept", "GET     http://lumaret.invalid/search/we?q=%C4%8Cas+x%26y",
       "http://w.test/w/index.php?search=%C4%8Cas+x%26y"},
      {"the q field among others", "GET     http://lumaret.invalid/search/g?x=1&q=a+b&y=2#f",
       "http://g.test/m/?q=a+b"},
      {"the text after the argument", "GET     http://LUMARET.invalid/search/NTLK?q=t",
       "http://n.test/?l=newtontalk&w=2&r=1&s=t&q=b"},
      {"no words", "GET     http://lumaret.invalid/search/sk", "http://s.test/c.aspx?q="},
      {"a host shortcut", "GET     http://lumaret.invalid/search/hw?q=example.org",
       "http://www.example.org"},
      {"no such shortcut", "GET     http://lumaret.invalid/search/zz?q=x", ""},
      {"the prompt is no search", "GET     http://lumaret.invalid/search/a?q=x", ""},
      {"nor the start word", "GET     http://lumaret.invalid/search/lumaret?q=x", ""},
      {"another host", "GET     http://lumaret.example/search/d?q=x",
       "http://lumaret.example/search/d?q=x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPrompt prompt;
    UrlResolver resolver(TestHosts(), prompt);
    std::int16_t ParPos = 1;
    const Result<std::string> url = resolver.Resolve(c.request, ParPos);
    if (c.expected.empty()) {
      ASSERT_FALSE(url.ok());
      EXPECT_EQ(url.error().rfind("the start page has no search \"", 0), 0u) << url.error();
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(*url, c.expected);
    EXPECT_EQ(resolver.CurrentURL(), c.expected);
  }
  // A search of a shortcut without a host names the setting, as the shortcut word does.
  ScriptedPrompt prompt;
  UrlResolver resolver(DefaultShortcutHosts(), prompt);
  std::int16_t ParPos = 1;
  const Result<std::string> url =
      resolver.Resolve("GET     http://lumaret.invalid/search/c?q=x", ParPos);
  ASSERT_FALSE(url.ok());
  EXPECT_NE(url.error().find("set \"c=\" under [shortcuts]"), std::string::npos) << url.error();
  // The start page offers the shortcuts that have a host, in the order of the table.
  std::vector<std::string> keys;
  for (const SearchShortcut& search : resolver.Searches()) keys.push_back(search.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"d", "g", "ntlk", "we"}));
}

TEST(UrlResolverTest, OwnPathIsWhatFollowsLumaretsHost) {
  const struct {
    std::string url;
    std::optional<std::string> path;
  } cases[] = {
      {"http://lumaret.invalid/", "/"},
      {"http://lumaret.invalid", ""},
      {"HTTPS://Lumaret.Invalid/part/1a2b3c4d/2", "/part/1a2b3c4d/2"},
      {"http://lumaret.invalid:8080/x", "/x"},
      {"http://me@lumaret.invalid?q", "?q"},
      {"http://lumaret.invalid.example/", std::nullopt},
      {"http://example.org/lumaret.invalid/", std::nullopt},
      {"ftp://lumaret.invalid/", std::nullopt},
      {"lumaret.invalid/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<std::string_view> path = OwnPath(c.url);
    EXPECT_EQ(path ? std::optional<std::string>(*path) : std::nullopt, c.path);
  }
}

TEST(UrlResolverTest, UrlHoldingNulFailsAndKeepsTheBase) {
  ScriptedPrompt prompt;
  UrlResolver resolver(TestHosts(), prompt);
  std::int16_t ParPos = 1;
  ASSERT_TRUE(resolver.Resolve("GET     http://host/a/b.html", ParPos).ok());
  const std::string withNul("GET     x\0y.html", 16);
  EXPECT_FALSE(resolver.Resolve(withNul, ParPos).ok());
  const std::string argumentWithNul("a\0b     h", 9);
  ParPos = 1;
  EXPECT_FALSE(resolver.Resolve(argumentWithNul, ParPos).ok());
  prompt.answer = std::string("http://x/\0", 10);
  EXPECT_FALSE(resolver.Resolve("GET     a", ParPos).ok());
  EXPECT_EQ(resolver.CurrentURL(), "http://host/a/b.html");
}

TEST(UrlResolverTest, PageBaseServesTheNextRelativeRequestOnly) {
  ScriptedPrompt prompt;
  UrlResolver resolver(TestHosts(), prompt);
  std::int16_t ParPos = 1;
  ASSERT_TRUE(resolver.Resolve("GET     http://host/a/b.html", ParPos).ok());
  resolver.SetCurrentURL("http://other/docs/index.html");  // a redirect was followed
  EXPECT_EQ(*resolver.Resolve("GET     next.html", ParPos), "http://other/docs/next.html");
  resolver.SetBase("http://cdn/base/");
  EXPECT_EQ(resolver.CurrentURL(), "http://other/docs/next.html");
  EXPECT_EQ(*resolver.Resolve("GET     x.html", ParPos), "http://cdn/base/x.html");
  // The page fetched now named no base.
  EXPECT_EQ(*resolver.Resolve("GET     y.html", ParPos), "http://cdn/base/y.html");
}

TEST(UrlResolverTest, DocumentBaseIsAnHttpUrlWithAHost) {
  const struct {
    const char* href;
    std::optional<std::string> base;
  } cases[] = {
      {"http://cdn.test/a/", "http://cdn.test/a/"},
      {"HTTPS://cdn.test", "HTTPS://cdn.test"},
      {"/root/", "http://host/root/"},
      {"sub/", "http://host/a/sub/"},
      {"//cdn.test/x/", "http://cdn.test/x/"},
      {"", std::nullopt},
      {"javascript:void(0)", std::nullopt},
      {"ftp://files.test/", std::nullopt},
      {"http://", std::nullopt},
      {"http:///path", std::nullopt},
      {"/with space/", std::nullopt},
      {"/tab\t/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    EXPECT_EQ(DocumentBase("http://host/a/page.html", c.href), c.base);
  }
}

}  // namespace
}  // namespace lumaret

// Short links on their own, and over the corpus pages in lean mode (skipped when the corpus is
// absent): every token of every part names the address it replaced, and the median page is at
// most 80 % of its size with full addresses.
#include "pipeline/short_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/rules/html.h"
#include "convert/text/html_lexer.h"
#include "convert/pages/parts.h"
#include "fetch/url_resolver.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

constexpr std::string_view kPage = "http://host/dir/page.html";

TEST(ShortLinks, LinksBecomeTokensThatNameTheirAddresses) {
  ShortLinks links;
  const std::string page = links.Shorten(
      "<a href=\"/a?x=1&amp;y=2\">A</a><a href=\"http://lumaret.invalid/part/0a1b2c3d/2\">P</a>"
      "<a href=\"#top\">T</a><a href=\"mailto:x@y\">M</a><a name=\"n\" href=\"b.html\">B</a>"
      "<a href=\"/a?x=1&amp;y=2\">A again</a><a href=\"HTTPS://other/\">O</a>",
      kPage);
  EXPECT_EQ(page,
            "<a href=\"~~0\">A</a><a href=\"http://lumaret.invalid/part/0a1b2c3d/2\">P</a>"
            "<a href=\"#top\">T</a><a href=\"mailto:x@y\">M</a><a name=\"n\" href=\"~~1\">B</a>"
            "<a href=\"~~0\">A again</a><a href=\"~~2\">O</a>");
  const struct {
    const char* request;
    bool token;
    const char* address;
  } cases[] = {
      {"~~0", true, "http://host/a?x=1&y=2"},
      {"http://host/dir/~~1", true, "http://host/dir/b.html"},
      {"http://host/~~2", true, "HTTPS://other/"},
      {"~~3", true, ""},  // never given out
      {"http://host/dir/b.html", false, ""},
      {"~~", false, ""},
      {"~~00000", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const TokenLookup found = links.Find(c.request);
    EXPECT_EQ(found.token, c.token);
    EXPECT_EQ(found.address, c.address);
  }
}

// A token the page holds as a real address is not given out, so it still names that address;
// the tables of the last 20 pages are kept, and the tokens count on across them.
TEST(ShortLinks, TokensNeverShadowThePagesOwnAndLastTwentyPages) {
  ShortLinks links;
  EXPECT_EQ(links.Shorten("<a href=\"~~0\">real</a><a href=\"x\">x</a>", kPage),
            "<a href=\"~~1\">real</a><a href=\"~~2\">x</a>");
  EXPECT_EQ(links.Find("~~1").address, "http://host/dir/~~0");
  EXPECT_EQ(links.Find("~~0").address, "");
  for (int page = 0; page < 19; ++page) links.Shorten("<a href=\"y\">y</a>", kPage);
  EXPECT_EQ(links.Find("~~2").address, "http://host/dir/x");
  EXPECT_EQ(links.Find("~~l").address, "http://host/dir/y");  // the 22nd token
  links.Shorten("<a href=\"z\">z</a>", kPage);
  EXPECT_EQ(links.Find("~~2").address, "");
  EXPECT_TRUE(links.Find("~~2").token);
  EXPECT_EQ(links.Find("~~m").address, "http://host/dir/z");
}

// The href values of a page's links, decoded, in order.
std::vector<std::string> Hrefs(std::string_view page) {
  std::vector<std::string> hrefs;
  HtmlLexer lexer(page);
  HtmlToken token;
  while (lexer.Next(token)) {
    if (token.kind != HtmlTokenKind::kStartTag || !token.IsTag("a")) continue;
    if (const HtmlAttribute* href = token.Attribute("href")) hrefs.push_back(href->Decoded());
  }
  return hrefs;
}

class Quiet : public ContentAnnouncer {
 public:
  void SendConverting() override {}
  void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
  void Notice(std::string_view) override {}
};

TEST(ShortLinksCorpus, EveryTokenOfEveryPartNamesItsAddressAndTheMedianPageShrinks) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  const PageModes lean{true, false, kDefaultArticleMax};
  const ReadingSettings reading{true, HandheldCharset::kWindows1250};
  std::vector<std::size_t> before;
  std::vector<std::size_t> after;
  for (const auto& entry : std::filesystem::directory_iterator(support::CorpusFolder() / "html")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    support::TempFolder work;
    Quiet quiet;
    Document doc(support::ReadFile(entry.path()));
    ASSERT_TRUE(PreprocessDoc(doc, quiet, work.Prefix(), reading, {}, TextCut::kWhole, lean).ok());
    const std::string base = "http://corpus.example/pages/" + name;
    ShortLinks links;
    const std::string shortened = links.Shorten(doc.Doc(), base);
    const std::vector<std::string> was = Hrefs(doc.Doc());
    const std::vector<std::string> is = Hrefs(shortened);
    ASSERT_EQ(was.size(), is.size());
    std::size_t tokens = 0;
    for (std::size_t i = 0; i < was.size(); ++i) {
      const TokenLookup found = links.Find(is[i]);
      if (!found.token) {
        EXPECT_EQ(is[i], was[i]);
        continue;
      }
      ++tokens;
      EXPECT_EQ(found.address, ResolveReference(base, was[i])) << is[i];
      EXPECT_EQ(links.Find(ResolveReference(base, is[i])).address, found.address);
    }
    const PartedPage parted(shortened, base);
    for (std::size_t n = 1; n <= parted.Count(); ++n) {
      for (const std::string& href : Hrefs(parted.Part(n))) {
        const TokenLookup found = links.Find(href);
        EXPECT_TRUE(!found.token || !found.address.empty()) << "part " << n << ": " << href;
      }
    }
    before.push_back(doc.Doc().size());
    after.push_back(shortened.size());
    std::printf("%-32s lean %8zu bytes, short links %8zu (%3.0f %%), %zu of %zu links\n",
                name.c_str(), before.back(), after.back(),
                100.0 * static_cast<double>(after.back()) / static_cast<double>(before.back()),
                tokens, was.size());
  }
  ASSERT_FALSE(before.empty());
  const auto median = [](std::vector<std::size_t> sizes) {
    std::sort(sizes.begin(), sizes.end());
    return static_cast<double>(sizes[sizes.size() / 2]);
  };
  std::printf("median lean page %.0f bytes, with short links %.0f (%.1f %%)\n", median(before),
              median(after), 100.0 * median(after) / median(before));
  EXPECT_LE(median(after), 0.8 * median(before));
}

}  // namespace
}  // namespace lumaret

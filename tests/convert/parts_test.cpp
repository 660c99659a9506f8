#include "convert/parts.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/parts_check.h"

namespace lumaret {
namespace {

using parts_check::CheckParts;

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(PartedPageTest, APageThatFitsIsOnePartWithoutLinks) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kMaxTextDocument}) {
    SCOPED_TRACE(size);
    const std::string page(size, 'x');
    const PartedPage parted(page, "http://host/page.html");
    ASSERT_EQ(parted.Count(), 1U);
    EXPECT_EQ(parted.Part(1), page);
  }
}

TEST(PartedPageTest, PartsFitTheLimitAndEndWhereThePageCanBreak) {
  const struct {
    const char* name;
    std::string page;
    std::size_t limit;
    bool forced;
  } cases[] = {
      {"words and tags",
       Repeat("<p>Some words <b>in bold</b> and <a href=\"x.html\">a link</a>. ", 600),
       kMaxTextDocument, false},
      {"long tags with quoted '>'",
       Repeat("<a title=\"a > b\" href='y > z.html'>" + std::string(60, 'w') + "</a><br>", 80),
       1000, false},
      {"a preformatted text page", "<pre>" + Repeat("a line of the text file\r", 2000) + "</pre>",
       kMaxTextDocument, false},
      {"blank-separated words only", Repeat("word ", 5000), kMaxTextDocument, false},
      {"references without a blank", Repeat("&amp;&#269;&eacute;", 3000), kMaxTextDocument, true},
      {"UTF-8 letters without a blank", Repeat("\xc4\x8d\xe2\x82\xac", 5000), kMaxTextDocument,
       true},
      {"one tag longer than a part", "<a href=\"" + std::string(30000, 'u') + "\">x</a> tail",
       kMaxTextDocument, true},
      {"a hundred parts and more", Repeat("x ", 60000), 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PartedPage parted(c.page, "http://host/page.html", c.limit);
    EXPECT_GT(parted.Count(), 1U);
    CheckParts(c.page, parted, c.limit, c.forced);
  }
}

TEST(PartedPageTest, APartEndsOutsideAnAnchorWhenItCan) {
  // Every blank but one lies inside a link: the cut takes the one outside.
  const std::string link = "<a href=x.html>" + Repeat("linked words ", 30) + "</a>";
  const std::string page = Repeat(link, 40);
  const PartedPage parted(page, "http://host/", 2000);
  ASSERT_GT(parted.Count(), 1U);
  for (std::size_t n = 1; n < parted.Count(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(parted.Text(n).ends_with("</a>"));
  }
  CheckParts(page, parted, 2000);
}

TEST(PartedPageTest, IdTellsPagesApart) {
  const std::string page = Repeat("word ", 5000);
  const PartedPage one(page, "http://host/a");
  EXPECT_EQ(PartedPage(page, "http://host/a").Id(), one.Id());
  EXPECT_NE(PartedPage(page, "http://host/b").Id(), one.Id());
  EXPECT_NE(PartedPage(page + "x", "http://host/a").Id(), one.Id());
  EXPECT_EQ(one.PartUrl(3), "http://lumaret.invalid/part/" + one.Id() + "/3");
}

}  // namespace
}  // namespace lumaret

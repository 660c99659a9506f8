#include "convert/pages/parts.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/pages/parts_check.h"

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

// The handheld names a part by its title, as it names the page: every part has the page's.
TEST(PartedPageTest, EveryPartAfterTheFirstOpensWithThePagesTitle) {
  std::string page = "<html><head><Title>The ferry</Title></head><body>";
  for (int i = 0; i < 200; ++i) page += "<p>The ferry sails at " + std::to_string(i) + ".</p>\r\n";
  const PartedPage parted(page, "http://host/ferry.html", 600);
  ASSERT_GE(parted.Count(), 3U);
  EXPECT_EQ(parted.Title(), "<Title>The ferry</Title>");
  EXPECT_FALSE(parted.Part(1).starts_with("<Title>"));
  for (std::size_t n = 2; n <= parted.Count(); ++n)
    EXPECT_TRUE(parted.Part(n).starts_with("<Title>The ferry</Title><a href=")) << n;
  CheckParts(page, parted, 600);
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
      {"tags longer than a part, left out",
       "<a href=\"" + std::string(30000, 'u') + "\">x</a> " + Repeat("tail ", 3000) + "<p title='" +
           std::string(20000, 't') + "'><br class=\"" + std::string(20000, 'c') + "\">end",
       kMaxTextDocument, false},
      {"a link longer than a part, closed before each part link",
       "<a href=x.html>" + Repeat("linked ", 5000) + "</a>", kMaxTextDocument, false},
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

TEST(PartedPageTest, ATagLongerThanAPartIsLeftOutWithANote) {
  const std::string svg = "<path d=\"" + std::string(30000, '1') + "\"/>";
  const std::string page = "<svg>" + svg + "</svg>" + Repeat("word ", 3000) + svg;
  const PartedPage parted(page, "http://host/page.html");
  CheckParts(page, parted, kMaxTextDocument);
  std::string joined;
  std::string whole;
  for (std::size_t n = 1; n <= parted.Count(); ++n) {
    joined += parted.Text(n);
    whole += parted.Part(n);
  }
  EXPECT_EQ(joined, "<svg></svg>" + Repeat("word ", 3000));
  const std::string note = "[a tag of " + std::to_string(svg.size()) + " characters was left out]";
  // The part before ends where the tag begins; the note opens the next part, after its link.
  EXPECT_TRUE(parted.Text(1).ends_with("<svg>"));
  EXPECT_NE(parted.Part(2).find("</a><hr>" + note + "</svg>word"), std::string::npos);
  EXPECT_TRUE(parted.Part(parted.Count()).ends_with(note)) << parted.Part(parted.Count());

  // A page that is nothing but such a tag is one part holding the note.
  const PartedPage alone(svg, "http://host/page.html");
  ASSERT_EQ(alone.Count(), 1U);
  EXPECT_EQ(alone.Part(1), note);
}

TEST(PartedPageTest, IdTellsPagesApart) {
  const std::string page = Repeat("word ", 5000);
  const PartedPage one(page, "http://host/a");
  EXPECT_EQ(PartedPage(page, "http://host/a").Id(), one.Id());
  EXPECT_NE(PartedPage(page, "http://host/b").Id(), one.Id());
  EXPECT_NE(PartedPage(page + "x", "http://host/a").Id(), one.Id());
  EXPECT_EQ(one.PartUrl(3), "http://lumaret.invalid/part/" + one.Id() + "/3");
}

// An article marks where its contents list goes: a page in parts opens with the list there, a
// line for each later part that holds headings, naming its h2s (its h3s when it has none) and
// linking it, and the first part still fits; a page that fits one part, like every other part,
// has nothing where the mark was.
TEST(PartedPageTest, AnArticleInPartsOpensWithItsContents) {
  const std::string section = Repeat("Words of the story, one after another. ", 60);
  const std::string page = "<title>T</title><h1>Story</h1>" + std::string(kContentsMark) +
                           "<h2>Opening</h2>" + section + "<h2>First <i>look</i></h2>" + section +
                           "<h3>Detail</h3>" + section + "<h3>Only <a href=\"e\">[edit]</a></h3>" +
                           section + "<h2>Second</h2><h2>Third</h2>" + section;
  const std::size_t limit = 2700;
  const PartedPage parted(page, "http://host/story", limit);
  ASSERT_EQ(parted.Count(), 5U);
  const auto holder = [&](std::string_view heading) {
    for (std::size_t n = 1; n <= parted.Count(); ++n) {
      if (parted.Text(n).find(heading) != std::string_view::npos) return n;
    }
    return std::size_t{0};
  };
  ASSERT_EQ(holder("<h2>Opening"), 1U);
  ASSERT_EQ(holder("<h2>First"), 2U);
  ASSERT_EQ(holder("<h3>Detail"), 2U);
  ASSERT_EQ(holder("<h3>Only"), 3U);
  ASSERT_EQ(holder("<h2>Third"), 4U);
  const std::string contents = "<b>Contents</b><br><a href=\"" + parted.PartUrl(2) +
                               "\">2: First look</a><br><a href=\"" + parted.PartUrl(3) +
                               "\">3: Only</a><br><a href=\"" + parted.PartUrl(4) +
                               "\">4: Second; Third</a><br>";
  EXPECT_EQ(parted.Part(1).substr(0, 30 + contents.size()),
            "<title>T</title><h1>Story</h1>" + contents);
  for (std::size_t n = 1; n <= parted.Count(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_LE(parted.Part(n).size(), limit);
    EXPECT_EQ(parted.Part(n).find(kContentsMark), std::string::npos);
  }
  const PartedPage shortPage("<h1>Story</h1>" + std::string(kContentsMark) + "<h2>Only</h2>x",
                             "http://host/story");
  EXPECT_EQ(shortPage.Part(1), "<h1>Story</h1><h2>Only</h2>x");
}

}  // namespace
}  // namespace lumaret

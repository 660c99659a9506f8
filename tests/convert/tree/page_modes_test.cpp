// Lean and article modes with the real parser, from the fetched page to what the handheld
// receives.
#include "convert/tree/page_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/rules/html.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

DecodedPage Decoded(const std::string& page) {
  return DecodePage(std::string(page), "utf-8").value();
}

class NoteTaker : public ContentAnnouncer {
 public:
  void SendConverting() override {}
  void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
  void Notice(std::string_view line) override { notes.emplace_back(line); }
  std::vector<std::string> notes;
};

class PageModesTest : public testing::Test {
 protected:
  // What the handheld gets for page, whole (no cut), in the given modes.
  std::string Convert(std::string page, PageModes modes, std::string_view charset = "utf-8") {
    Document doc(std::move(page));
    EXPECT_TRUE(
        PreprocessDoc(doc, m_notes, m_work.Prefix(), {}, charset, TextCut::kWhole, modes).ok());
    return doc.Doc();
  }

  static PageModes Lean() { return {true, false, kDefaultArticleMax}; }
  static PageModes ArticleMode() { return {false, true, kDefaultArticleMax}; }

  support::TempFolder m_work;
  NoteTaker m_notes;
};

TEST_F(PageModesTest, LeanKeepsWhatTheHandheldShows) {
  struct Case {
    const char* page;
    const char* handheld;
  };
  const Case cases[] = {
      // A blank at a tag boundary survives the rules' blank deletion; attributes go.
      {"<p><b>Mozilla</b> is a <a href=\"x\" class=\"c\" onclick=\"y\">free-software</a> "
       "community</p>",
       "<p><b>Mozilla</b> is a <a href=\"x\">free-software</a> community"},
      {"<p><i>one</i> <b>two</b></p>", "<p><i>one</i> <b>two</b>"},
      // Never shown, with their content.
      {"<p>a<script>s()</script><style>p{}</style><noscript>js off</noscript>"
       "<template>t</template><svg><path d=\"M0\"/></svg><math aria-hidden=\"true\">x</math>"
       "<iframe src=\"f\"></iframe><object data=\"o\">obj</object><canvas>c</canvas>b<!-- c "
       "--></p>",
       "<p>ab"},
      // A formula reads as its alternative text, else its text less its annotations.
      {"<p>When <math alttext=\"a \\ne 0\"><mi>a</mi></math>, <math><mi>x</mi><mo>&lt;</mo>"
       "<mn>2</mn><annotation encoding=\"application/x-tex\">x&lt;2</annotation></math> "
       "holds</p>",
       "<p>When a \\ne 0, x&lt;2 holds"},
      // A linked picture shows nothing: the caption links where it did.
      {"<figure><a href=\"/big.jpg\"><img src=\"/s.jpg\"></a><figcaption>Cranes</figcaption>"
       "</figure><figure><a href=\"/b\"><img src=\"/t.jpg\"></a><figcaption>See <a "
       "href=\"/c\">here</a></figcaption></figure>",
       "<hr><br><a href=\"/big.jpg\">Cranes</a><br><hr><hr><br>See <a "
       "href=\"/c\">here</a><br><hr>"},
      {"<div hidden>h1</div><p aria-hidden=\"TRUE\">h2</p><span style=\"display: none\">h3</span>"
       "<span style=\"Visibility:Hidden\">h4</span><p>seen</p>",
       "<p>seen"},
      // Head content but the title.
      {"<head><title>T</title><meta name=\"k\" content=\"v\"><link rel=\"stylesheet\" href=\"s\">"
       "</head><body>x</body>",
       "<title>T</title>x"},
      // Script and inline-data addresses go with their attribute; an image left with nothing
      // shows its alternative text.
      {"<a href=\" JavaScript:go()\">Go</a> <img src=\"data:image/png;base64,AA\" alt=\"Logo\"> "
       "<form action=\"/s\" method=\"get\"><input type=\"hidden\" name=\"t\" value=\"1\" "
       "class=\"z\"></form>",
       "Go Logo<form action=\"/s\" method=\"get\"><input type=\"hidden\" name=\"t\" "
       "value=\"1\"></form>"},
      // Empty wrappers go; a cell, a break or a link's target stays though empty.
      {"<div><span></span></div><div class=\"x\"> </div><p>a<table><tr><td></td><td>b</td></tr>"
       "</table><a name=\"n\"></a><br>",
       "<p>a<hr><table><br> |  | b<hr><a name=\"n\"></a><br>"},
      // What a page without frames shows is markup the parser keeps as text.
      {"<frameset><frame src=\"f.html\"><noframes><p class=\"c\">No <b>frames</b></noframes>"
       "</frameset>",
       "<p>No <b>frames</b>"},
      // Markup the page wrote as text stays text.
      {"<p>1 &lt; 2 &amp;&amp; &quot;x&quot;</p>", "<p>1 &lt; 2 &amp;&amp; \"x\""},
      // Where script, comments and the content of elements read as text end, as a browser
      // reads them: a script's "<!--" escapes, and comment-like text in a textarea or an
      // iframe.
      {"<p>a<script><!--<script></script>hidden--></script>b", "<p>ab"},
      {"<p>a<script>x<!--y</script>b-->", "<p>ab--&gt;"},
      {"<textarea><!-- kept --></textarea><p>a<style>q</style>b",
       "<textarea>&lt;!-- kept --&gt;</textarea><p>ab"},
      {"<p>a<iframe><!--</iframe>shown-->", "<p>ashown--&gt;"},
      {"<p Hidden>h</p><a data-x='>' HREF=x/ STYLE=\"display:none\">l</a><a Href='y'>m</a>",
       "<a href=\"y\">m</a>"},
      {"<svg><style><![CDATA[x]]></style></svg><p>a<!--c-->b<script>s", "<p>ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Convert(c.page, Lean()), c.handheld);
  }
  EXPECT_TRUE(m_notes.notes.empty());
}

TEST_F(PageModesTest, LeanDecodesThePageAsReadingModeDoes) {
  // Windows-1250 by the page's own declaration; s with caron is "sx" on the handheld.
  EXPECT_EQ(Convert("<meta charset=\"windows-1250\"><p>\x9A\xE1rka", Lean(), {}), "<p>sx\xE1rka");
  // Broken UTF-8 reaches the parser as replacement characters, never as broken bytes.
  const std::string broken = Convert("<p>a\xC3(b\xF0\x9F</p>", Lean(), "utf-8");
  EXPECT_EQ(broken.find('\xC3'), std::string::npos);
  EXPECT_NE(broken.find("a"), std::string::npos);
}

TEST_F(PageModesTest, ArticleKeepsTheStoryAndDropsTheRest) {
  const std::string out = Convert(support::ReadData("article-page.html"), ArticleMode());
  // The title once, as the article's own heading; the byline inside it.
  const std::size_t body = out.find("</title>");
  EXPECT_EQ(out.find("Harbour cranes return", body), out.rfind("Harbour cranes return")) << out;
  EXPECT_NE(out.find("<h1>Harbour cranes return</h1>"), std::string::npos) << out;
  EXPECT_NE(out.find("Ada Quill"), std::string::npos);
  for (const char* kept : {"The old harbour cranes came back", "far easier to steer",
                           "small museum", "new footbridge"})
    EXPECT_NE(out.find(kept), std::string::npos) << kept << "\n" << out;
  for (const char* dropped : {"Sport pages", "cookies", "Share on Sparrow", "Most read",
                              "Lighthouse sold", "Copyright", "Subscribe now"})
    EXPECT_EQ(out.find(dropped), std::string::npos) << dropped << "\n" << out;
  ASSERT_EQ(m_notes.notes.size(), 1u);
  EXPECT_TRUE(m_notes.notes[0].starts_with("ARTICLE: ")) << m_notes.notes[0];
  EXPECT_TRUE(m_notes.notes[0].ends_with(" characters kept")) << m_notes.notes[0];
}

TEST_F(PageModesTest, AnIndexPageIsSentWholeAndLean) {
  const std::string out = Convert(support::ReadData("article-index.html"), ArticleMode());
  EXPECT_EQ(m_notes.notes, std::vector<std::string>{"ARTICLE: none found; the whole page is sent"});
  EXPECT_NE(out.find("<a href=\"/weather\">Weather and tides</a>"), std::string::npos) << out;
  EXPECT_NE(out.find("<input type=\"text\" name=\"q\" size=\"20\">"), std::string::npos) << out;
}

TEST_F(PageModesTest, APageAboveTheLimitSkipsBothModes) {
  const std::string page = "<p class=\"c\">x</p>";
  PageModes modes = ArticleMode();
  modes.articleMax = page.size() - 1;
  EXPECT_EQ(Convert(page, modes), "<p class=\"c\">x");
  ASSERT_EQ(m_notes.notes.size(), 1u);
  EXPECT_NE(m_notes.notes[0].find("article_max"), std::string::npos) << m_notes.notes[0];
}

// The limit counts the page's bytes as fetched, not as decoded (where each "\x9A" takes two); a
// page above it is sent as reading mode sends it, from the text decoded once.
TEST_F(PageModesTest, TheLimitCountsThePageAsFetched) {
  const std::string page = "<p class=\"c\">\x9A\x9A\x9A\x9A</p>";
  PageModes modes = Lean();
  modes.articleMax = page.size();
  EXPECT_EQ(Convert(page, modes, "windows-1250"), "<p>sxsxsxsx");
  EXPECT_TRUE(m_notes.notes.empty()) << m_notes.notes[0];
  modes.articleMax = page.size() - 1;
  EXPECT_EQ(Convert(page, modes, "windows-1250"), "<p class=\"c\">sxsxsxsx");
  ASSERT_EQ(m_notes.notes.size(), 1u);
  EXPECT_NE(m_notes.notes[0].find("article_max"), std::string::npos) << m_notes.notes[0];
}

// Pathological pages end soon, in bounded memory; the walks do not recurse. Nesting past what
// the parser handles quickly, and a page so dense with tags that its tree would take more than
// twenty times its size, are sent on as they came.
TEST_F(PageModesTest, HostilePagesEnd) {
  auto repeated = [](std::string_view piece, int times) {
    std::string page;
    for (int i = 0; i < times; ++i) page += piece;
    return page;
  };
  struct Case {
    std::string page;
    bool rewritten;
  };
  const Case cases[] = {
      {repeated("<div>", 100000) + "deep", false},
      {repeated("<div>", 15000) + "deep", true},
      {repeated("<table><tr><td>cell", 50000), false},
      {repeated("<table><tr><td>cell</td></tr></table>", 50000), false},
      {repeated("<table><tr><td>cell</td></tr></table>", 10000), true},
      {repeated("<p>a paragraph of some forty characters</p>", 100000), true},
      {std::string(10 * 1024 * 1024, 'w'), true},
      {std::string(100000, '\xF0'), true},
      {repeated("a<?>", 50000), false},
  };
  PageModes modes = ArticleMode();
  modes.articleMax = 16 * 1024 * 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.substr(0, 40));
    const PageModesResult result = ApplyPageModes(Decoded(c.page), modes);
    EXPECT_EQ(result.rewritten, c.rewritten) << result.logLine;
    EXPECT_LT(result.page.size(), 3 * c.page.size() + 100);
  }
}

// The parser rebuilds a link in each paragraph after it, with its whole address: the page
// written back keeps the text and the address once, and stays within kMaxGrowth times the page.
TEST_F(PageModesTest, ARebuiltLinkKeepsItsTextAndItsAddressOnce) {
  // Long and short, carried beside the parser's input and not (a byte that is no UTF-8).
  for (const std::string& address :
       {"http://example.invalid/" + std::string(200, 'p'), std::string("/a\xFF/b")}) {
    const std::string page = "<p><a href=\"" + address + "\">one<p>two<p>three";
    const PageModesResult result = ApplyPageModes(Decoded(page), Lean());
    ASSERT_TRUE(result.rewritten) << result.logLine;
    ASSERT_NE(result.page.find("href="), std::string::npos) << result.page;
    EXPECT_EQ(result.page.find("href="), result.page.rfind("href=")) << result.page;
    for (const char* word : {"one", "two", "three"})
      EXPECT_NE(result.page.find(word), std::string::npos) << result.page;
  }
  // Found by the article fuzz target: its seed in fuzz/corpus/article/.
  const std::string found =
      "<p><a href=\"&&&&&&\xFD"
      "&&&&&&&&&&&&&&&>&&&&&\">5<p><<p>e<p>a<p>><p>e<p>e<p>a<p"
      ">><p>b<p>a<p>><p>e";
  ASSERT_EQ(found.size(), 91u);
  for (const PageModes& modes : {Lean(), ArticleMode()}) {
    const PageModesResult rewritten = ApplyPageModes(Decoded(found), modes);
    EXPECT_TRUE(rewritten.rewritten) << rewritten.logLine;
    EXPECT_LE(rewritten.page.size(), kMaxGrowth * found.size() + kGrowthAllowance);
  }
}

// The parser reads a numeric reference into 32 bits; one past them still comes out as U+FFFD, in
// text, in the title and in the markup of a <noframes>.
TEST_F(PageModesTest, AReferencePastThirtyTwoBitsIsTheReplacementCharacter) {
  const std::string page =
      "<title>t &#x10000000041;</title><p>a &#XE00CCCCCCCCCCCC1 b</p>"
      "<noframes><p>c &#00008198552921648689606;</p></noframes>";
  const PageModesResult result = ApplyPageModes(Decoded(page), {true, false, kDefaultArticleMax});
  ASSERT_TRUE(result.rewritten) << result.logLine;
  EXPECT_NE(result.page.find("t \xEF\xBF\xBD</title>"), std::string::npos) << result.page;
  EXPECT_NE(result.page.find("a \xEF\xBF\xBD b"), std::string::npos) << result.page;
  EXPECT_NE(result.page.find("c \xEF\xBF\xBD"), std::string::npos) << result.page;
}

}  // namespace
}  // namespace lumaret

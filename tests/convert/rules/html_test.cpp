#include "convert/rules/html.h"
#include "convert/text/html_escape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "convert/limits.h"
#include "convert/rules/step_by_step.h"
#include "convert/rules/worked_example.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

using std::string_literals::operator""s;

class FakeContentAnnouncer : public ContentAnnouncer {
 public:
  void SendConverting() override { ++converting; }
  void SendContentFrame(std::int16_t, std::int16_t, std::string_view Type) override {
    frames.emplace_back(Type);
  }
  int converting = 0;
  std::vector<std::string> frames;
};

using support::ReadFile;

std::string Simplified(std::string page) {
  Document doc(std::move(page));
  SimplifyHtml(doc);
  return doc.Doc();
}

class PreprocessDocTest : public testing::Test {
 protected:
  std::string Folder() const { return m_work.Prefix(); }

  support::TempFolder m_work;
  FakeContentAnnouncer m_announcer;
};


TEST_F(PreprocessDocTest, WorkedExample) {
  Document doc(kWorkedExample);
  ASSERT_TRUE(PreprocessDoc(doc, m_announcer, Folder()).ok());
  EXPECT_EQ(doc.Doc(), kWorkedResult);
  EXPECT_EQ(ReadFile(m_work.Path("output.htm")), std::string(kWorkedResult) + "\r\n");
  EXPECT_EQ(m_announcer.converting, 1);
  EXPECT_TRUE(m_announcer.frames.empty());
}

TEST_F(PreprocessDocTest, CutsAfterTheDump) {
  const std::string page = "<p>" + std::string(3 * kMaxTextDocument, 'x') + "&#269;";
  const std::string converted = step_by_step::SimplifyEveryRule(page);
  Document doc(page);
  ASSERT_TRUE(PreprocessDoc(doc, m_announcer, Folder()).ok());
  EXPECT_EQ(doc.Doc(), converted.substr(0, kMaxTextDocument));
  EXPECT_EQ(ReadFile(m_work.Path("output.htm")), converted + "\r\n");
}

TEST_F(PreprocessDocTest, UnwritableDumpIsReportedAndThePageStillCut) {
  Document doc(std::string(2 * kMaxTextDocument, 'y'));
  const Status status = PreprocessDoc(doc, m_announcer, Folder() + "missing/");
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.error().find("output.htm"), std::string::npos);
  EXPECT_EQ(doc.Doc().size(), kMaxTextDocument);
  EXPECT_EQ(m_announcer.converting, 1);
}

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(SimplifyHtml, RuleEffects) {
  const std::vector<Case> cases = {
      {"s prefix takes sup", "x<sup>2</sup>", "x2</sup>"},
      {"s prefix takes select", "<select name=a><option>One</select>", "<option>One</select>"},
      {"s prefix takes strong with attributes", "<strong class=x>Hi</strong>", "Hi</b>"},
      {"head takes header, 110 its closing tag", "<header>H</header>", "H"},
      {"frame takes frameset", "<frameset cols=50%><frame src=a></frameset>", ""},
      {"base takes basefont", "<basefont size=3>", ""},
      {"exact text ignores case", "<TD>x</TD>", " | x"},
      {"exact text not with attributes", "<td align=right>10</td>", "<td align=right>10"},
      {"table rule runs once", "<table border=1>", "<hr><table border=1>"},
      {"</p> gone before blockquote makes one", "<blockquote>Q</blockquote>", "<p>Q</p>"},
      {"div", "<div>A</div>B", "A<p>B"},
      {"font closing with a space, space gone later", "<font color=red>R</font >", "R</font>"},
      {"dt and dd", "<dt>Term</dt><dd>Text</dd>", "<b>Term</b>: Text"},
      {"line break joins words", "one\r\ntwo", "onetwo"},
      {"spaces around a line break", "a \r\n b", "a  b"},
      {"tab at the ends, space at the ends", " \ta b\t ", "a b"},
      {"spaces next to tags", "<b>Today</b> in <i>brief</i>", "<b>Today</b>in<i>brief</i>"},
      {"lone angle brackets", "a < b > c", "a< b>c"},
      {"self-closing", "<br/><br />", "<br><br>"},
      {"images vanish", "<img src=a.gif alt=x>", ""},
      {"table rows", "<tr><td>a</td><td>b</td></tr>", "<br> | a | b"},
      {"table head", "<table><tr><th>A</th></tr></table>", "<hr><table><br><b>A</b><hr>"},
      {"quotes", "<q>hi</q>", "\"hi\""},
      {"a tag split by a line break is found", "<scr\nipt>x</script>y", "y"},
      {"a comment inside a script goes first", "<script><!-- </script> -->x</script>y", "y"},
      {"unclosed colgroup leaves the rest to later rules", "<colgroup><col><b>x</b><em>e</em>",
       "<colgroup><col><b>x</b><i>e</i>"},
      {"unclosed comment", "a<!-- b <em>c</em>", "a<!-- b<i>c</i>"},
      {"no tags at all", "plain words", "plain words"},
      {"NUL and high bytes pass", "a\0\x80\xFF<em>x</em>"s, "a\0\x80\xFF<i>x</i>"s},
      {"lone end markers", "--> a</b> >", "-->a</b>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Simplified(c.input), c.expected);
    EXPECT_EQ(step_by_step::Simplify(c.input), c.expected) << "literal definitions";
  }
}

// Pieces of tags that splices (a cut, a deleted line break, a shrunk space run) can join into a
// tag some later rule is waiting for; skipping rules must never change a result.
TEST(SimplifyHtml, SkippingRulesChangesNothingOnJoinedTags) {
  const std::vector<std::string> pieces = {
      "<",     ">",      "/",   " ",      "  ",   "\r\n", "\t",      "<!--",   "-->", "s",
      "cript", "script", "tab", "le",     "td",   "b",    "<b>",     "</",     "d",   "iv",
      "dd>",   "em>",    "<s",  "\xC5",   "\xA0", "&nb",  "sp;",     "&#269;", "x",   "head",
      "er",    "frame",  "set", "<table", "<td>", "q>",   "strong>", "<br",    "/>",  "\xC8"};
  std::mt19937 random(4212);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    const int count = std::uniform_int_distribution<int>(0, 30)(random);
    for (int i = 0; i < count; ++i) page += pieces[random() % pieces.size()];
    SCOPED_TRACE(testing::PrintToString(page));
    const std::string expected = step_by_step::Simplify(page);
    ASSERT_EQ(Simplified(page), expected);
    ASSERT_EQ(step_by_step::SimplifyEveryRule(page), expected);
  }
}

TEST(SimplifyHtml, SkippingRulesChangesNothingOnTheCorpus) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  const std::filesystem::path folder = support::CorpusFolder() / "html";
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string page = ReadFile(entry.path());
    EXPECT_EQ(Simplified(page), step_by_step::SimplifyEveryRule(page));
    ++pages;
  }
  EXPECT_GT(pages, 40);
}

TEST(AppendHtmlEscaped, MarkupAlwaysAQuoteOnlyInsideItsOwnQuotes) {
  struct Case {
    const char* name;
    char quote;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"text", 0, "a<b>&\"'\x01\xE8", "a&lt;b&gt;&amp;\"'\x01\xE8"},
      {"double-quoted value", '"', "a\"b'c<", "a&quot;b'c&lt;"},
      {"single-quoted value", '\'', "a\"b'c&", "a\"b&#39;c&amp;"},
      {"empty", '"', "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "x";
    AppendHtmlEscaped(out, c.text, c.quote);
    EXPECT_EQ(out, "x" + c.expected);
  }
}

}  // namespace
}  // namespace lumaret

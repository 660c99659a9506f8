#include "convert/rules/document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "convert/rules/step_by_step.h"
#include "support/files.h"

namespace lumaret {
namespace {

using std::string_literals::operator""s;

struct Case {
  const char* name;
  std::string input;
  std::function<void(Document&)> apply;
  std::string expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc(c.input);
    c.apply(doc);
    EXPECT_EQ(doc.Doc(), c.expected);
  }
}

auto Replace(std::string_view before, std::string_view after) {
  return [=](Document& d) { d.ReplaceText(before, after); };
}
auto ReplaceExact(std::string_view before, std::string_view after) {
  return [=](Document& d) { d.ReplaceTextExactCase(before, after); };
}
auto Remove(std::string_view what, bool twoSided) {
  return [=](Document& d) { d.RemoveElem(what, twoSided); };
}
auto Unwrap(std::string_view what) {
  return [=](Document& d) { d.UnTag(what); };
}
auto Collect() {
  return [](Document& d) { d.CollectSpaces(); };
}

TEST(ReplaceText, Cases) {
  RunCases({
      {"case ignored, own case kept, not repeated", "<TABLE border=1>",
       Replace("<table", "<hr><table"), "<hr><table border=1>"},
      {"a deletion forms no new match", "aabb", Replace("ab", ""), "ab"},
      {"matches do not overlap", "aaa", Replace("aa", "b"), "ba"},
      {"longer replacement, adjacent matches", "xxax", Replace("x", "yyy"), "yyyyyyayyy"},
      {"match at both ends", "<td>a<td>", Replace("<td>", " | "), " | a | "},
      {"needle longer than the page", "<tab", Replace("<table", "x"), "<tab"},
      {"prefix at the end only", "ab<ta", Replace("<table", "x"), "ab<ta"},
      {"empty page", "", Replace("a", "b"), ""},
      {"NUL bytes are characters", "a\0b\0"s, Replace("\0"s, "-"), "a-b-"},
      {"Windows-1250 pairs", "\x8A\xC0\xDE\x8C\xBC\xA5", Replace("\x9A\xE0\xFE\x9C\xBE\xB9", "ok"),
       "ok"},
      {"D7 and F7 are not a pair", "\xD7\xF7", Replace("\xF7", "x"), "\xD7x"},
      {"A0 A1 B5 DF FF match only themselves", "\xA0\xA1\xB5\xDF\xFF", Replace("\x20", "x"),
       "\xA0\xA1\xB5\xDF\xFF"},
      {"no fold into ASCII from above", "\xDF\xFF", Replace("\xFF", "y"), "\xDFy"},
      {"letters around the case pairs", "@[`{", Replace("`", "x"), "@[x{"},
  });
}

TEST(ReplaceTextExactCase, ComparesCase) {
  RunCases({
      {"only the exact case", "&Ccaron;&ccaron;&CCARON;", ReplaceExact("&Ccaron;", "Cx"),
       "Cx&ccaron;&CCARON;"},
      {"high bytes exact", "\xC4\x8D\xE4\x8D\xC4\x9D", ReplaceExact("\xC4\x8D", "cx"),
       "cx\xE4\x8D\xC4\x9D"},
  });
}

TEST(RemoveElem, Cases) {
  RunCases({
      {"one-sided prefix match", "x<sup>2</sup> <S>y</s>", Remove("s", false), "x2</sup> y</s>"},
      {"two-sided, nesting not counted", "<object><object>a</object>b</object>c",
       Remove("object", true), "b</object>c"},
      {"comments, <!--> is whole", "a<!-- x -->b<!-->c", Remove("!--", false), "abc"},
      {"comments ignore TwoSided", "a<!-- x -->b", Remove("!--", true), "ab"},
      {"end marker in any case", "a<SCRIPT>x</Script>b", Remove("script", true), "ab"},
      {"case pairs above 0x80", "a<\xC8x>b</\xE8>c", Remove("\xE8", true), "ac"},
      {"a tag ends at the first >", "p<b q<b>r", Remove("b", false), "pr"},
      {"a cut forms no new opening", "<<b>b>", Remove("b", false), "<b>"},
      {"search resumes right after the cut", "<b><b>x", Remove("b", false), "x"},
      {"unterminated opening stays with the rest", "a<b>c<b d e", Remove("b", false), "ac<b d e"},
      {"unterminated comment", "x<!--a-->y<!--z", Remove("!--", false), "xy<!--z"},
      {"unterminated element", "a<script>x</script>b<script>y", Remove("script", true),
       "ab<script>y"},
      {"an inner opening does not nest", "<i>x<i y</i>", Remove("i", true), ""},
      {"lone end markers", "-->a>b</b>", Remove("b", true), "-->a>b</b>"},
      {"no opening", "plain text", Remove("b", false), "plain text"},
  });
}

TEST(UnTag, Cases) {
  RunCases({
      {"tags go, content stays", "<font face=x>a</FONT>", Unwrap("font"), "a"},
      {"closing tag with a space stays", "<font>a</font >", Unwrap("font"), "a</font >"},
      {"prefix opening, exact closing", "<header>H</header><head>", Unwrap("head"), "H</header>"},
  });
}

TEST(CollectSpaces, Cases) {
  RunCases({
      {"trim and shrink, tabs are not spaces", "  a   b  \t  c  ", Collect(), "a b \t c"},
      {"spaces only", "    ", Collect(), ""},
      {"empty", "", Collect(), ""},
      {"one space", " ", Collect(), ""},
      {"no-break space, CR, LF are not spaces", "\xA0 \r\n  \xA0", Collect(), "\xA0 \r\n \xA0"},
      {"nothing to do", "a b", Collect(), "a b"},
      {"trailing only", "a  ", Collect(), "a"},
  });
}

// Random pages built from pieces that make tags, comments and splices likely, every primitive
// compared with its literal definition.
TEST(Primitives, AgreeWithTheLiteralDefinitions) {
  const std::vector<std::string> pieces = {"<",    ">",    "b",   "B",   "</",   "!--",
                                           "-->",  "-",    " ",   "  ",  "ab",   "a",
                                           "\xC8", "\xE8", "\0"s, "<b>", "</b>", "x"};
  const std::vector<std::pair<std::string, std::string>> replacements = {
      {"ab", ""}, {"aa", "b"}, {"<b", "<b<b"}, {"b>", "x"}, {"\xE8", "\xC8\xC8"}, {" ", ""}};
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    const int count = std::uniform_int_distribution<int>(0, 24)(random);
    for (int i = 0; i < count; ++i) page += pieces[random() % pieces.size()];
    SCOPED_TRACE(testing::PrintToString(page));

    const auto& [before, after] = replacements[random() % replacements.size()];
    std::string literal = page;
    step_by_step::ReplaceText(literal, before, after);
    Document doc(page);
    doc.ReplaceText(before, after);
    EXPECT_EQ(doc.Doc(), literal) << "ReplaceText " << before;

    for (const char* what : {"b", "!--", "\xC8"}) {
      for (bool twoSided : {false, true}) {
        literal = page;
        step_by_step::RemoveElem(literal, what, twoSided);
        Document removed(page);
        removed.RemoveElem(what, twoSided);
        EXPECT_EQ(removed.Doc(), literal) << "RemoveElem " << what << " " << twoSided;
      }
    }

    literal = page;
    step_by_step::CollectSpaces(literal);
    Document collected(page);
    collected.CollectSpaces();
    EXPECT_EQ(collected.Doc(), literal) << "CollectSpaces";
  }
}

TEST(Primitives, ReplacementMayComeFromThePageItself) {
  Document doc("abcabc");
  const std::string_view inside(doc.Doc().data() + 1, 2);  // "bc"
  doc.ReplaceText("a", inside);
  EXPECT_EQ(doc.Doc(), "bcbcbcbc");
}

class DumpProcessedDoc : public testing::Test {
 protected:
  std::string Folder() const { return m_work.Prefix(); }
  std::string Dumped() const { return support::ReadFile(m_work.Path("output.htm")); }

  support::TempFolder m_work;
};

TEST_F(DumpProcessedDoc, WritesThePageAndCrLfOverAnyOldFile) {
  m_work.Write("output.htm", std::string(100, 'z'));
  const std::string page = "a\0\x80\xFF\r\n<b>"s;
  Document doc(page);
  ASSERT_TRUE(doc.DumpProcessedDoc(Folder()).ok());
  EXPECT_EQ(Dumped(), page + "\r\n");
  EXPECT_EQ(doc.Doc(), page);

  Document empty;
  ASSERT_TRUE(empty.DumpProcessedDoc(Folder()).ok());
  EXPECT_EQ(Dumped(), "\r\n");
}

TEST_F(DumpProcessedDoc, JoinsFolderAndNameAsTheyStand) {
  Document doc("x");
  ASSERT_TRUE(doc.DumpProcessedDoc(Folder() + "pre-").ok());
  EXPECT_TRUE(std::filesystem::exists(m_work.Path("pre-output.htm")));
}

TEST_F(DumpProcessedDoc, MissingFolderIsAnErrorNamingTheFile) {
  Document doc("x");
  const std::string missing = Folder() + "missing/";
  const Status status = doc.DumpProcessedDoc(missing);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find(missing + "output.htm"), std::string::npos) << status.error();
  EXPECT_NE(status.error().find("No such file or directory"), std::string::npos) << status.error();
}

}  // namespace
}  // namespace lumaret

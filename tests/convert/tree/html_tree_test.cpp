// The tree built from the parser's shortened input against the parser's tree of the page as it
// stands, over pages chosen where the two could part and over every corpus page (when
// ../shared/corpus is there): the outline compares what the tree's users may read, and nothing
// the tree's header says is left out.
#include "convert/tree/html_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "convert/text/reading.h"
#include "convert/tree/article.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool HtmlElement(const GumboNode* node, GumboTag tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// Element names with their read attributes, text (a run of blanks one blank outside pre,
// listing and textarea), comments without what they say, script and style without content.
std::string Outline(const GumboNode* root) {
  std::string out;
  struct Frame {
    const GumboNode* node;
    bool preformatted;
  };
  std::vector<Frame> open = {{root, false}};
  while (!open.empty()) {
    const auto [node, preformatted] = open.back();
    open.pop_back();
    if (node == nullptr) {
      out += "</>";
      continue;
    }
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        out += node->type == GUMBO_NODE_WHITESPACE ? "[w:" : "[t:";
        for (const char* c = node->v.text.text; *c != '\0'; ++c) {
          if (!preformatted && IsBlank(*c) && !out.empty() && IsBlank(out.back())) continue;
          out += *c;
        }
        out += ']';
        break;
      }
      case GUMBO_NODE_COMMENT:
        out += "<!>";
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node->v.element;
        out += '<';
        out += std::to_string(element.tag_namespace) + ":" + gumbo_normalized_tagname(element.tag);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
          const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
          if (ReadAttribute(attribute->name, kArticleReaders))
            out.append(" ").append(attribute->name).append("=").append(attribute->value);
        }
        out += '>';
        open.push_back({nullptr, false});
        if (HtmlElement(node, GUMBO_TAG_SCRIPT) || HtmlElement(node, GUMBO_TAG_STYLE)) break;
        const bool inner = preformatted || HtmlElement(node, GUMBO_TAG_PRE) ||
                           HtmlElement(node, GUMBO_TAG_LISTING) ||
                           HtmlElement(node, GUMBO_TAG_TEXTAREA);
        for (unsigned i = element.children.length; i > 0; --i)
          open.push_back({static_cast<const GumboNode*>(element.children.data[i - 1]), inner});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

std::string AsParsed(std::string_view page) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  std::string outline = Outline(output->root);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return outline;
}

TEST(HtmlTree, IsTheParsersTreeOfThePageAsItStands) {
  struct Case {
    const char* what;
    std::string page;
  };
  const std::string longValue = "the same long class";
  const std::vector<Case> cases = {
      {"text and references",
       "<p class=\"lead\">A sentence long enough to be carried, &amp; &eacute; &notit; "
       "&#x41;.</p>"},
      {"indentation", "<div>\n      <p>\n   text one two three four  </p>\n   </div>\n  "},
      {"pre keeps every blank",
       "<pre>\n\n  two   blanks\n  kept here, all of them </pre><p>  after   pre  </p>"},
      {"an end tag of pre the parser ignores",
       "<pre>a<table><td>x</pre>   y   z  </table>  still   in   pre  </pre>  a   b"},
      {"listing and textarea",
       "<listing>\n a  b   c d e f g</listing><textarea>\n  x   y </textarea>"},
      {"script with an escape", "<script><!-- a </script>  <p>after the script, long enough</p>"},
      {"script whose escape holds a script",
       "<script><!-- <script> </script> still script </script><p>then a long paragraph</p>"},
      {"line ends",
       "<p>one\r\ntwo\rthree long enough line\r\n</p><a href=\"/a\r\nlong/path\">x</a>"},
      {"NUL", std::string("<p>a long text with a ") + '\0' + " in it</p>"},
      {"control characters",
       "<p>a long text with \x01 and \x0B controls</p><b title=\"\x01x\">y</b>"},
      {"references that stand for blanks",
       "<head>&#32;first words of a long text&#32;</head><table>&#9;long foster text</table>"},
      {"a reference that stands for nothing", "<p>a long text with &#1; in the middle</p>"},
      {"a private-use character in the page",
       "<p>\xEE\x80\x80 a private use character</p><a href=\"http://example.com/long\">x</a>"},
      {"a private-use reference",
       "<p>a long text carried first</p><input type=\"&#xE000;&#xE100;&#xE100;\">"},
      {"private-use characters like a mark",
       "<p>a long text carried first</p><b>\xEE\x80\x80\xEE\x84\x80\xEE\x84\x80</b>"},
      {"broken UTF-8", "<p>bad \xC3\x28 bytes in a long text</p><a href=\"/\xFF/long/path\">x</a>"},
      {"formatting elements alike", "<p><b class=\"" + longValue + "\"><b class=\"" + longValue +
                                        "\"><b class=\"" + longValue + "\"><b class=\"" +
                                        longValue + "\">x</p>a long text after them"},
      {"links alike", "<p><a class=\"" + longValue + "\">1<a class=\"" + longValue +
                          "\">2<a class=\"" + longValue + "\">3<b><a class=\"" + longValue +
                          "\">4</p>a long text after"},
      {"svg",
       "<svg/><script>var x = 1;</script><p>after svg text long</p>"
       "<svg><title>Icon title text</title><path d=\"M0 0 L10 10 long\"/></svg><p> x </p>"},
      {"svg broken out of", "<svg><g><p>a paragraph long enough</p>  blanks   here  </g></svg>"},
      {"frameset", "<frameset>  words that go nowhere at all  <frame src=\"a-long-source.html\">"},
      {"a hidden input in a table",
       "<table><input type=\"hidden\" name=\"a-long-name-here\" value=\"a long value\"><tr><td>x"},
      {"a \"<\" read as text", "<p>when a < b and the text is long</p>"},
      {"plaintext", "<p>x</p><plaintext>  <b>  all   text </b>"},
      {"a comment in a table's text",
       "<table>a<!-- c --> </table><table> b <!--x--> c long </table>"},
      {"unquoted and repeated attributes",
       "<a href=http://example.com/long/path href=/other/long/path title=x>link text here</a>"},
      {"in head and after body",
       "  <head>  <title>A long title here</title>  </head>  "
       "<body>x</body>  trailing words after the body  </html>  more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HtmlTree tree(c.page, kArticleReaders);
    EXPECT_EQ(Outline(tree.Root()), AsParsed(c.page));
  }
}

TEST(HtmlTreeCorpus, IsTheParsersTreeOfEveryPage) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  for (const auto& entry : std::filesystem::directory_iterator(support::CorpusFolder() / "html")) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string page =
        TextForParser(DecodePage(support::ReadFile(entry.path()), "").value().text);
    const HtmlTree tree(page, kArticleReaders);
    EXPECT_TRUE(Outline(tree.Root()) == AsParsed(page));
  }
}

TEST(HtmlTree, CountsTheTagsThePageLeavesOpen) {
  EXPECT_EQ(ParserInput("<div><div><p>x</p><br>", kArticleReaders).UnclosedTags(), 3u);
  // A script that may run on leaves the rest of the page as it is, but its tags still count.
  EXPECT_EQ(
      ParserInput("<script><!--<script></script><div><div><div>", kArticleReaders).UnclosedTags(),
      3u);
  // Each comment, bogus or not, costs the parser a node as a tag does.
  EXPECT_EQ(ParserInput("a<?>b<!-- c -->d</ e><p>", kArticleReaders).StartTags(), 4u);
}

// The parser compares each attribute with every one before it: past the 256th they are dropped,
// in a tag it gets as written (inside svg) and in an end tag alike.
TEST(HtmlTree, KeepsTheFirst256AttributesOfATag) {
  std::string attributes;
  for (int i = 0; i < 300; ++i) attributes += " a" + std::to_string(i);
  const HtmlTree tree("<svg><g" + attributes + "/></svg><p>x</p" + attributes + ">after",
                      kArticleReaders);
  const GumboNode* body = static_cast<const GumboNode*>(tree.Root()->v.element.children.data[1]);
  const auto* svg = static_cast<const GumboNode*>(body->v.element.children.data[0]);
  const auto* g = static_cast<const GumboNode*>(svg->v.element.children.data[0]);
  const GumboVector& kept = g->v.element.attributes;
  ASSERT_EQ(kept.length, 256u);
  EXPECT_STREQ(static_cast<const GumboAttribute*>(kept.data[255])->name, "a255");
  EXPECT_EQ(Outline(tree.Root()).find("after") != std::string::npos, true);
}

}  // namespace
}  // namespace lumaret

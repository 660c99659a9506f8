// One case per rule of the HTML list and of the transliteration, each with its expected result
// written out by hand from what the rule is meant to do. The engine and the step-by-step
// reference both read the rule table, so comparing them cannot notice a wrong or missing row;
// these cases can: each one changes when its rule is switched off.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "convert/rules/document.h"
#include "convert/rules/html.h"
#include "convert/rules/html_rules.h"
#include "convert/rules/transliteration.h"

namespace lumaret {
namespace {

struct RuleCase {
  int rule;
  std::string input;
  std::string expected;
};

std::string Simplified(std::string page) {
  Document doc(std::move(page));
  SimplifyHtml(doc);
  return doc.Doc();
}

// The whole rewriting runs (spaces, line breaks, every rule, the transliteration), so a case
// also shows that no other rule undoes or pre-empts its rule.
const std::vector<RuleCase> kHtmlCases = {
    {1, "<?xml version=\"1.0\"?>a", "a"},
    {2, "a<!-- x -->b<!-->c", "abc"},
    {3, "<!DOCTYPE html>a", "a"},
    {4, "<acronym title=x>A</acronym>", "A"},
    {5, "a<applet code=x><param name=y>z</applet>b", "ab"},
    {6, "<area shape=rect>a", "a"},
    {7, "<base href=x>a", "a"},
    // Rule 7 takes every '<basefont'; only a tag that its own cut joins together is left.
    {8, "<<base>basefont>a", "a"},
    {9, "<bdo dir=rtl>a</bdo>", "a"},
    {10, "<big>a</big>", "a"},
    {11, "<body bgcolor=white>a</body>", "a"},
    {12, "a<button type=submit>Go</button>b", "ab"},
    {13, "<center>a</center>", "a"},
    {14, "<colgroup><col span=2></colgroup>a", "a"},
    {15, "<div class=x>a", "a"},
    {16, "a</div>b", "a<p>b"},
    {17, "<dl>a</dl>", "a"},
    {18, "<font face=x>a</FONT>", "a"},
    {19, "<frame src=a>b", "b"},
    // Rule 19 has taken the opening tag.
    {20, "<frameset cols=50%>a</frameset>", "a"},
    {21, "<head>a</head>", "a"},
    {22, "<html lang=en>a</html>", "a"},
    {23, "<iframe src=x>a</iframe>", "a"},
    {24, "<label for=x>a</label>", "a"},
    {25, "<link rel=stylesheet href=x.css>a", "a"},
    {26, "a<map name=m>x</map>b", "ab"},
    {27, "<meta charset=utf-8>a", "a"},
    {28, "<noframes>a</noframes>", "a"},
    {29, "<noscript>a</noscript>", "a"},
    {30, "a<object data=x>y</object>b", "ab"},
    {31, "<optgroup label=x>a</optgroup>", "a"},
    {32, "<param name=x value=y>a", "a"},
    {33, "a<script>var n = 1;</script>b", "ab"},
    {34, "<small>a</small>", "a"},
    {35, "<span class=x>a</span>", "a"},
    {36, "a<style>p{}</style>b", "ab"},
    {37, "<tbody>a</tbody>", "a"},
    {38, "<tfoot>a</tfoot>", "a"},
    {39, "<thead>a</thead>", "a"},
    {40, "a<img src=x.gif alt=y>b", "ab"},
    {41, "<p>a</p>b", "<p>ab"},
    {42, "<li>a</li>b", "<li>ab"},
    // The deleted line break leaves two spaces: rule 43 takes the second with the slash, rule 47
    // the first. Without rule 43, rule 47 would take only one of them.
    {43, "<br \r\n />", "<br>"},
    {44, "<br/>a", "<br>a"},
    {45, "a <b>x</b>", "a<b>x</b>"},
    {46, "<b>x</b> a", "<b>x</b>a"},
    {47, "<b >x", "<b>x"},
    {48, "<dir>a", "<ul>a"},
    {49, "a</dir>", "a</ul>"},
    {50, "<EM>a", "<i>a"},
    {51, "a</em>", "a</i>"},
    {52, "<menu>a", "<ul>a"},
    {53, "a</menu>", "a</ul>"},
    {54, "<strong>a", "<b>a"},
    {55, "a</strong>", "a</b>"},
    {56, "<table border=1>", "<hr><table border=1>"},
    {57, "a</table>b", "a<hr>b"},
    {58, "<tr>a", "<br>a"},
    {59, "a</tr>b", "ab"},
    {60, "<td>a", " | a"},
    {61, "a</td>b", "ab"},
    {62, "<th>a", "<b>a"},
    {63, "a</th>", "a</b>"},
    {64, "<address>a", "<br><i>a"},
    {65, "a</address>b", "a</i><br>b"},
    {66, "<blockquote>a", "<p>a"},
    // Made after rule 41 has run, so this "</p>" stays.
    {67, "a</blockquote>", "a</p>"},
    {68, "<caption>a", "a"},
    {69, "a</caption>b", "a<br>b"},
    {70, "<cite>a", "<i>a"},
    {71, "a</cite>", "a</i>"},
    {72, "<code>a", "<tt>a"},
    {73, "a</code>", "a</tt>"},
    {74, "<dfn>a", "<i>a"},
    {75, "a</dfn>", "a</i>"},
    {76, "<dd>a", "</b>: a"},
    {77, "a</dd>b", "ab"},
    {78, "<dt>a", "<b>a"},
    {79, "a</dt>b", "ab"},
    {80, "<fieldset>a", "<hr>a"},
    {81, "a</fieldset>", "a<hr>"},
    {82, "<kbd>a", "<tt>a"},
    {83, "a</kbd>", "a</tt>"},
    {84, "<legend>a", "a"},
    {85, "a</legend>b", "a<br>b"},
    {86, "<q>a", "\"a"},
    {87, "a</q>", "a\""},
    {88, "<samp>a", "<tt>a"},
    {89, "a</samp>", "a</tt>"},
    {90, "<var>a", "<i>a"},
    {91, "a</var>", "a</i>"},
    {92, "<del datetime=x>a</del>", "a"},
    {93, "<ins>a</ins>", "a"},
    {94, "<s>a</S>b", "ab"},
    // Rule 94 has taken the opening tags of rules 95, 120 and 121.
    {95, "<strike>a</strike>", "a"},
    {96, "<article class=x>a</article>", "a"},
    {97, "<aside>a</aside>", "a"},
    {98, "<audio src=x>a</audio>", "a"},
    {99, "<bdi>a</bdi>", "a"},
    {100, "<canvas id=c>a</canvas>", "a"},
    {101, "a<command type=x>y</command>b", "ab"},
    {102, "a<datalist id=d><option>x</datalist>b", "ab"},
    {103, "<details open>a</details>", "a"},
    {104, "a<embed src=x.swf>b", "ab"},
    {105, "<figcaption>a", "<br>a"},
    {106, "a</figcaption>", "a<br>"},
    {107, "<figure>a", "<hr>a"},
    {108, "a</figure>", "a<hr>"},
    {109, "<footer>a</footer>", "a"},
    // Rule 21 has taken the opening tag.
    {110, "<header>a</header>", "a"},
    {111, "<hgroup>a</hgroup>", "a"},
    {112, "a<keygen name=k>b", "ab"},
    {113, "<mark>a", "<b>a"},
    {114, "a</mark>", "a</b>"},
    {115, "<meter value=1>a</meter>", "a"},
    {116, "<nav>a</nav>", "a"},
    {117, "<output for=x>a</output>", "a"},
    {118, "<progress value=1>a</progress>", "a"},
    {119, "a<ruby>x<rt>y</rt></ruby>b", "ab"},
    {120, "<section>a</section>", "a"},
    {121, "<summary>a</summary>", "a"},
    // Rule 94 takes every '<source'; only a tag that its own cut joins together is left.
    {122, "<<s>source>a", "a"},
    {123, "<time datetime=x>a</time>", "a"},
    {124, "a<track src=x>b", "ab"},
    {125, "<video src=x>a</video>", "a"},
    {126, "a<wbr>b", "ab"},
};

TEST(RuleTable, EveryHtmlRuleHasItsEffect) {
  std::set<int> covered;
  for (const RuleCase& c : kHtmlCases) {
    SCOPED_TRACE("rule " + std::to_string(c.rule) + ": " + ::testing::PrintToString(c.input));
    covered.insert(c.rule);
    EXPECT_EQ(Simplified(c.input), c.expected);
  }
  EXPECT_EQ(covered.size(), kHtmlRuleCount);
}

// A rule number 0 marks a case of the order between the rules.
const std::vector<RuleCase> kTransliterationCases = {
    // Each byte pair also takes the pairs of its bytes' case partners (C4 9D, E4 9C, E5 A1, C5 BC).
    {1, "\xC4\x8Do\xC4\x9D", "cxocx"},
    {2, "\xC4\x8Co\xE4\x9C", "CxoCx"},
    {3, "\xC5\xA1o\xE5\xA1", "sxosx"},
    {4, "\xC5\xA0ola", "Sxola"},
    {5, "\xC5\xBEo\xC5\xBC", "zxozx"},
    {6, "\xC5\xBDo", "Zxo"},
    // The named references match in their own case only.
    {7, "&ccaron;&CCARON;", "cx&CCARON;"},
    {8, "&Ccaron;&cCaron;", "Cx&cCaron;"},
    {9, "&scaron;&SCARON;", "sx&SCARON;"},
    {10, "&Scaron;&sCaron;", "Sx&sCaron;"},
    {11, "&zcaron;&ZCARON;", "zx&ZCARON;"},
    {12, "&Zcaron;&zCaron;", "Zx&zCaron;"},
    {13, "&#268;a", "Cxa"},
    {14, "&#269;a", "cxa"},
    {15, "&#352;a", "Sxa"},
    {16, "&#353;a", "sxa"},
    {17, "&#381;a", "Zxa"},
    {18, "&#382;a", "zxa"},
    {19, "o&nbsp;p&NBSP;", "o\xA0p\xA0"},
    // The pairs are replaced before "&nbsp;" is: a no-break space made after C5 stays.
    {0, "\xC5&nbsp;", "\xC5\xA0"},
};

TEST(RuleTable, EveryTransliterationRuleHasItsEffect) {
  std::set<int> covered;
  for (const RuleCase& c : kTransliterationCases) {
    SCOPED_TRACE("rule " + std::to_string(c.rule) + ": " + ::testing::PrintToString(c.input));
    if (c.rule != 0) covered.insert(c.rule);
    Document doc(c.input);
    Transliterate(doc);
    EXPECT_EQ(doc.Doc(), c.expected);
    // The same as the last step of the whole rewriting: no HTML rule touches these.
    EXPECT_EQ(Simplified(c.input), c.expected);
  }
  EXPECT_EQ(covered.size(), 19u);
}

}  // namespace
}  // namespace lumaret

#include "convert/text/html_lexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/text/char_refs.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

// The tokens of page, one letter for the kind and the span in brackets, joined by blanks; a tag
// or comment that the page ends inside is marked "!". Each step checks that the spans follow
// each other.
std::string Tokens(std::string_view page) {
  HtmlLexer lexer(page);
  HtmlToken token;
  std::string out;
  std::size_t at = 0;
  while (lexer.Next(token)) {
    EXPECT_EQ(token.begin, at);
    EXPECT_GT(token.end, token.begin);
    at = token.end;
    static constexpr char kLetters[] = "TSECDR";
    if (!out.empty()) out += ' ';
    out += kLetters[static_cast<int>(token.kind)];
    if (!token.closed) out += '!';
    out += '[';
    out += page.substr(token.begin, token.end - token.begin);
    out += ']';
  }
  EXPECT_EQ(at, page.size());
  return out;
}

TEST(HtmlLexerTest, CutsAPageAsTheStandardsTokenizerDoes) {
  const struct {
    const char* name;
    std::string_view page;
    std::string_view tokens;
  } cases[] = {
      {"text and tags", "a<b>c</B>", "T[a] S[<b>] T[c] E[</B>]"},
      {"a \"<\" before no letter is text", "1 < 2 <3 <>", "T[1 < 2 <3 <>]"},
      {"\">\" in a quoted value", "<p title=\"a>b\" x='>'>t", "S[<p title=\"a>b\" x='>'>] T[t]"},
      {"an unquoted value ends at \">\"", "<a href=x>y", "S[<a href=x>] T[y]"},
      {"a tag in a value is none", "<p title=\"<meta x>\">", "S[<p title=\"<meta x>\">]"},
      {"comment", "a<!-- <b> -->c", "T[a] C[<!-- <b> -->] T[c]"},
      {"short comments", "<!--><!--->x", "C[<!-->] C[<!--->] T[x]"},
      {"comment ended by --!>", "<!-- a --!>b", "C[<!-- a --!>] T[b]"},
      {"doctype and bogus comments", "<!DOCTYPE html><?xml x?></ x><!x>",
       "D[<!DOCTYPE html>] C[<?xml x?>] C[</ x>] C[<!x>]"},
      {"raw text up to its own end tag", "<script>if(a<b)x='</p>'</SCRIPT >z",
       "S[<script>] R[if(a<b)x='</p>'] E[</SCRIPT >] T[z]"},
      {"raw text of title and textarea", "<title>a<b></title><textarea><i></textarea>",
       "S[<title>] R[a<b>] E[</title>] S[<textarea>] R[<i>] E[</textarea>]"},
      {"an empty raw text", "<style></style>", "S[<style>] E[</style>]"},
      {"a longer name is no end tag", "<style>a</styles>b</style>",
       "S[<style>] R[a</styles>b] E[</style>]"},
      {"raw text the page ends in", "<script>a<b", "S[<script>] R[a<b]"},
      {"a tag the page ends inside", "a<meta charset=x", "T[a] S![<meta charset=x]"},
      {"a value the page ends inside", "<p a=\"x>y", "S![<p a=\"x>y]"},
      {"a comment the page ends inside", "<!-- x", "C![<!-- x]"},
      {"a lone \"<\" at the end", "x<", "T[x<]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tokens(c.page), c.tokens);
  }
}

TEST(HtmlLexerTest, ReadsAttributesAsWrittenAndDecoded) {
  const std::string_view page =
      "<IMG SRC = \"a&amp;b.png\" alt='it&apos;s' =x checked data-v=1&copy=2 src=second/>";
  HtmlLexer lexer(page);
  HtmlToken token;
  ASSERT_TRUE(lexer.Next(token));
  EXPECT_TRUE(token.IsTag("img"));
  EXPECT_FALSE(token.selfClosing);  // the "/" belongs to the unquoted value
  ASSERT_NE(token.attributes, nullptr);
  std::vector<std::string> seen;
  for (const HtmlAttribute& a : *token.attributes)
    seen.push_back(std::string(a.name) + "|" + std::string(a.value) + "|" + a.Decoded());
  EXPECT_EQ(seen, (std::vector<std::string>{"SRC|a&amp;b.png|a&b.png", "alt|it&apos;s|it's", "=x||",
                                            "checked||", "data-v|1&copy=2|1&copy=2",
                                            "src|second/|second/"}));
  // The first of a repeated name counts; the span of an attribute is as written.
  const HtmlAttribute* src = token.Attribute("src");
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->value, "a&amp;b.png");
  EXPECT_EQ(page.substr(src->begin, src->end - src->begin), "SRC = \"a&amp;b.png\"");
  EXPECT_EQ(token.Attribute("href"), nullptr);
}

TEST(HtmlLexerTest, ReferencesReadByTheRuleOfTheirPlace) {
  const struct {
    const char* name;
    std::string_view written;
    std::string_view inText;
    std::string_view inAttribute;
  } cases[] = {
      {"an old name before a letter", "&notit;", "\xC2\xACit;", "&notit;"},
      {"the longest name wins", "&notin; &notinx", "\xE2\x88\x89 \xC2\xACinx",
       "\xE2\x88\x89 &notinx"},
      {"before \"=\"", "?a=1&copy=2", "?a=1\xC2\xA9=2", "?a=1&copy=2"},
      {"before a blank both", "&amp &lt", "& <", "& <"},
      {"a name known only with \";\"", "&hellip &hellip;", "&hellip \xE2\x80\xA6",
       "&hellip \xE2\x80\xA6"},
      {"controls stand for nothing", "a&#27;b&#4;c&#x7F;&#129;d", "abcd", "abcd"},
      {"tab, line feed and carriage return stay", "&#9;&#10;&#13;", "\t\n\r", "\t\n\r"},
      {"80-9F as Windows-1252", "&#150;", "\xE2\x80\x93", "\xE2\x80\x93"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    AppendDecoded(c.written, ReferencePlace::kText, text);
    EXPECT_EQ(text, c.inText);
    std::string attribute;
    AppendDecoded(c.written, ReferencePlace::kAttribute, attribute);
    EXPECT_EQ(attribute, c.inAttribute);
  }
}

void ExpectRoundTrip(std::string_view page) {
  HtmlLexer lexer(page);
  HtmlToken token;
  std::string joined;
  while (lexer.Next(token)) joined.append(page.substr(token.begin, token.end - token.begin));
  EXPECT_TRUE(joined == page);
}

TEST(HtmlLexerTest, TheTokensJoinedAreThePage) {
  ExpectRoundTrip(support::ReadData("continuation/long-article.html"));
  ExpectRoundTrip("");
  ExpectRoundTrip("<a b='c\"d' e=\"f'g\" h=i/>&<</<!<?<!-<!--<scr<script></scr");
}

TEST(HtmlLexerCorpus, TheTokensJoinedAreEveryPage) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(support::CorpusFolder() / "html")) {
    SCOPED_TRACE(entry.path().filename().string());
    ExpectRoundTrip(support::ReadFile(entry.path()));
    ++pages;
  }
  EXPECT_GT(pages, 40);
}

}  // namespace
}  // namespace lumaret

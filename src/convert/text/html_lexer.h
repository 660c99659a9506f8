// One reader of HTML's syntax for every part of convert that must know what is a tag: a lexer in
// the way of the HTML standard's tokenizer, which cuts a page into text runs, start and end tags
// (with their attributes), comments, doctypes and the raw text of script, style, textarea and
// title. Every byte belongs to exactly one token, so the tokens' spans joined are the page. It
// reads the page in place, one pass, and copies nothing; names compare through the shared case
// folding. It does not build a tree, mend nesting or decode text: clients do what they need.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// Elements whose content is text up to their own end tag, not markup (kRawText tokens).
inline constexpr std::array<std::string_view, 4> kRawTextElements = {"script", "style", "textarea",
                                                                     "title"};
// Elements whose content the HTML5 parser reads as text too, but the lexer as markup unless told
// (HtmlLexer::Resume): it is shown when the page is not parsed.
inline constexpr std::array<std::string_view, 4> kParsedAsTextElements = {"xmp", "noembed",
                                                                          "noframes", "iframe"};

// True for the attributes whose value is an address: href, src, action (in any case).
bool IsLinkAttribute(std::string_view name);

enum class HtmlTokenKind {
  kText,
  kStartTag,
  kEndTag,
  kComment,  // "<!--...-->", and what the standard reads as a bogus comment ("<?...>", "</ x>")
  kDoctype,
  kRawText,  // the content of script, style, textarea or title, up to its end tag
};

struct HtmlAttribute {
  std::string_view name;   // as written
  std::string_view value;  // as written, without its quotes; empty when there is no "="
  char quote = 0;          // '"' or '\'' when the value was quoted
  std::size_t begin = 0;   // the span of the whole attribute in the page
  std::size_t end = 0;
  // The value with its character references decoded the way an attribute value is.
  std::string Decoded() const;
};

struct HtmlToken {
  HtmlTokenKind kind = HtmlTokenKind::kText;
  std::size_t begin = 0;  // the token's span in the page: page[begin, end)
  std::size_t end = 0;
  std::string_view name;  // the tag name as written, for tags; the element's, for raw text
  // For tags, in the order written (a repeated name is kept; the first one is the one that
  // counts). The vector belongs to the lexer and is reused by the next token.
  const std::vector<HtmlAttribute>* attributes = nullptr;
  bool selfClosing = false;
  // False for a tag, comment or doctype that the page ends inside (a browser drops it).
  bool closed = true;

  bool IsTag() const { return kind == HtmlTokenKind::kStartTag || kind == HtmlTokenKind::kEndTag; }
  // True when this is a tag whose name folds to name (given in lower case).
  bool IsTag(std::string_view name) const;
  // The first attribute whose name folds to name (given in lower case), or nullptr.
  const HtmlAttribute* Attribute(std::string_view name) const;
};

class HtmlLexer {
 public:
  // The page must outlive the lexer and the tokens it gives.
  explicit HtmlLexer(std::string_view page) : m_page(page) {}

  // The next token into token; false at the end of the page.
  bool Next(HtmlToken& token);
  // Where the next token starts.
  std::size_t Position() const { return m_at; }
  // Goes on from page[at], inside the raw text of rawTextElement (empty when outside any): for a
  // reader that left off at a place an earlier token or its content gave.
  void Resume(std::size_t at, std::string_view rawTextElement) {
    m_at = at;
    m_rawTextElement = rawTextElement;
  }

 private:
  void ReadTag(HtmlToken& token);
  void ReadComment(HtmlToken& token);
  void ReadUntilGreater(HtmlToken& token, HtmlTokenKind kind);
  void ReadRawText(HtmlToken& token);

  std::string_view m_page;
  std::size_t m_at = 0;
  std::string_view m_rawTextElement;  // set after a start tag whose content is raw text
  std::vector<HtmlAttribute> m_attributes;
};

}  // namespace lumaret

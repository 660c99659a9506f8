#include "convert/html_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/text8.h"
#include "convert/html_lexer.h"
#include "convert/lean.h"

namespace lumaret {
namespace {

// The attributes some user of the tree reads: lean's (kLeanAttributes), those that hide an
// element, and the article's hints.
bool ReadAttribute(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kOthers = {
      "hidden", "aria-hidden", "style", "class", "id", "rel", "itemprop"};
  const auto folded = [&](std::string_view read) { return EqualsFolded(name, read); };
  return std::ranges::any_of(kLeanAttributes, folded) || std::ranges::any_of(kOthers, folded);
}

// A start tag as written, less the attributes no user of the tree reads.
void AppendReadAttributes(std::string_view page, const HtmlToken& token, std::string& out) {
  const std::size_t nameEnd =
      static_cast<std::size_t>(token.name.data() - page.data()) + token.name.size();
  out.append(page.substr(token.begin, nameEnd - token.begin));
  for (const HtmlAttribute& attribute : *token.attributes) {
    if (!ReadAttribute(attribute.name)) continue;
    out += ' ';
    out.append(page.substr(attribute.begin, attribute.end - attribute.begin));
  }
  out.append(token.selfClosing ? "/>" : ">");
}

// The page without what no user of the tree reads: comments, the content of script and style
// elements, which the parser would otherwise read character by character (often half of a
// page's bytes), and the attributes above. Where the lexer and the parser could disagree on where
// such content ends, the rest of the page goes as it is after a script holding "<!--" (the
// standard's escapes) and after a plaintext tag; the content of xmp, noembed, noframes and iframe,
// text to the parser, is read as text here too. Inside svg and math, script and style are markup.
std::string WithoutUnread(std::string_view page) {
  std::string out;
  out.reserve(page.size());
  HtmlLexer lexer(page);
  HtmlToken token;
  int foreign = 0;  // open svg and math elements
  while (lexer.Next(token)) {
    const std::string_view bytes = page.substr(token.begin, token.end - token.begin);
    if (token.kind == HtmlTokenKind::kRawText) {
      const bool script = EqualsFolded(token.name, "script");
      if (script && bytes.find("<!--") != std::string_view::npos) {
        out.append(page.substr(token.begin));
        return out;
      }
      // Content the page ends inside is left to the parser.
      if (!(script || EqualsFolded(token.name, "style")) || foreign > 0 || token.end == page.size())
        out.append(bytes);
      continue;
    }
    if (token.kind == HtmlTokenKind::kComment && foreign == 0 && token.closed) continue;
    if (token.kind == HtmlTokenKind::kStartTag && foreign == 0 && token.closed) {
      AppendReadAttributes(page, token, out);
    } else {
      out.append(bytes);
    }
    if (token.kind == HtmlTokenKind::kStartTag) {
      if (token.IsTag("plaintext")) {
        out.append(page.substr(token.end));
        return out;
      }
      if (token.IsTag("xmp") || token.IsTag("noembed") || token.IsTag("noframes") ||
          token.IsTag("iframe"))
        lexer.Resume(token.end, token.name);
      if (token.IsTag("svg") || token.IsTag("math")) ++foreign;
    } else if (token.kind == HtmlTokenKind::kEndTag && foreign > 0 &&
               (token.IsTag("svg") || token.IsTag("math"))) {
      --foreign;
    }
  }
  return out;
}

}  // namespace

HtmlTree::HtmlTree(std::string_view utf8) {
  GumboOptions options = kGumboDefaultOptions;
  // The parser's error list would otherwise grow with every stray tag of the page.
  options.max_errors = 0;
  const std::string read = WithoutUnread(utf8);
  m_output = gumbo_parse_with_options(&options, read.data(), read.size());
}

HtmlTree::HtmlTree(std::string_view utf8, Fragment /*unused*/) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  options.fragment_context = GUMBO_TAG_BODY;
  m_output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
}

HtmlTree::~HtmlTree() { gumbo_destroy_output(&kGumboDefaultOptions, m_output); }

const char* AttributeOf(const GumboNode* element, const char* name) {
  if (element->type != GUMBO_NODE_ELEMENT && element->type != GUMBO_NODE_TEMPLATE) return nullptr;
  const GumboAttribute* attribute = gumbo_get_attribute(&element->v.element.attributes, name);
  return attribute != nullptr ? attribute->value : nullptr;
}

namespace {

bool HidesByStyle(std::string_view style) {
  std::string squeezed;
  squeezed.reserve(style.size());
  for (const char c : style) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
    squeezed += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return squeezed.find("display:none") != std::string::npos ||
         squeezed.find("visibility:hidden") != std::string::npos;
}

bool EqualsFolded(const char* value, std::string_view word) {
  const std::size_t n = std::strlen(value);
  if (n != word.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

bool NeverShown(const GumboNode* node) {
  if (node->type == GUMBO_NODE_TEMPLATE) return true;
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  switch (node->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_CANVAS:
      return true;
    default:
      break;
  }
  // A form's hidden field is sent with it, though never shown.
  if (AttributeOf(node, "hidden") != nullptr && node->v.element.tag != GUMBO_TAG_INPUT) return true;
  if (const char* aria = AttributeOf(node, "aria-hidden"); aria && EqualsFolded(aria, "true"))
    return true;
  const char* style = AttributeOf(node, "style");
  return style != nullptr && HidesByStyle(style);
}

std::size_t CharacterCount(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace lumaret

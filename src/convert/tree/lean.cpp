#include "convert/tree/lean.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/ascii.h"
#include "common/text8.h"
#include "convert/text/html_escape.h"
#include "convert/text/html_lexer.h"

namespace lumaret {
namespace {

bool IsVoid(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

bool IsPreformatted(GumboTag tag) {
  return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_LISTING;
}

// Tags that break the line on the handheld: a blank next to them shows nothing.
bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_TR:
      return true;
    default:
      return IsBlockContainer(tag);
  }
}

// A value up to this long is compared as text when copies are told apart (LeanWriter::Open).
constexpr std::size_t kValueKeyBytes = 256;

// The elements the parser made as copies of others (LeanWriter::Open).
constexpr unsigned kCopyFlags =
    GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;

bool KeptAttribute(const char* name) {
  return std::ranges::any_of(kLeanAttributes, [&](std::string_view kept) { return kept == name; });
}

// A script or inline-data address: nothing the handheld can follow or show.
bool UnusableUrl(std::string_view value) {
  while (!value.empty() && (IsSpace(value.front()) || value.front() == '\0'))
    value.remove_prefix(1);
  auto startsFolded = [&](std::string_view scheme) {
    return value.size() >= scheme.size() && EqualsFolded(value.substr(0, scheme.size()), scheme);
  };
  return startsFolded("javascript:") || startsFolded("data:");
}

bool Kept(const GumboAttribute* attribute) {
  return KeptAttribute(attribute->name) &&
         !(IsLinkAttribute(attribute->name) && UnusableUrl(attribute->value));
}

// A tag the writer does not know (a custom element), and a link that leads nowhere and is no
// target, are written as their content alone.
bool Written(const GumboNode* element) {
  if (element->v.element.tag == GUMBO_TAG_UNKNOWN) return false;
  if (element->v.element.tag != GUMBO_TAG_A) return true;
  const GumboVector& attributes = element->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    if (Kept(static_cast<const GumboAttribute*>(attributes.data[i]))) return true;
  }
  return false;
}

// An image whose source is gone or unusable: its alternative text stands in for it.
const char* AltInstead(const GumboNode* element) {
  if (element->v.element.tag != GUMBO_TAG_IMG) return nullptr;
  const char* src = AttributeOf(element, "src");
  if (src != nullptr && *src != '\0' && !UnusableUrl(src)) return nullptr;
  const char* alt = AttributeOf(element, "alt");
  return alt != nullptr && *alt != '\0' ? alt : nullptr;
}

// An element that shows something, or takes part in a form or a table, even with no text in it.
bool ShowsItself(const GumboNode* element) {
  switch (element->v.element.tag) {
    case GUMBO_TAG_IMG:  // the rules delete every picture: only its alternative text shows
      return AltInstead(element) != nullptr;
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TITLE:
      return true;
    case GUMBO_TAG_A:
      return AttributeOf(element, "name") != nullptr;  // a link's target
    default:
      return false;
  }
}

// A formula the page shows: written as its text.
bool IsFormula(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_MATH &&
         !MarkedHidden(node);
}

// The first element under node (node included) for which test holds, not looking inside those
// for which skip holds.
template <class Test, class Skip>
const GumboNode* FirstUnder(const GumboNode* node, Test test, Skip skip) {
  const GumboNode* found = nullptr;
  ForEachNode(node, [&](const GumboNode* n) {
    if (n->type != GUMBO_NODE_ELEMENT || skip(n)) return Walk::kPast;
    if (!test(n)) return Walk::kInto;
    found = n;
    return Walk::kStop;
  });
  return found;
}

bool IsLink(const GumboNode* element) {
  const char* href = AttributeOf(element, "href");
  return element->v.element.tag == GUMBO_TAG_A && href != nullptr && *href != '\0' &&
         !UnusableUrl(href);
}

// The address a figure's picture links to, for its caption: a linked picture alone shows
// nothing on the handheld. Null when the caption has links of its own or the figure none.
const char* CaptionLink(const GumboNode* caption) {
  const GumboNode* figure = caption->parent;
  if (figure == nullptr || figure->type != GUMBO_NODE_ELEMENT ||
      figure->v.element.tag != GUMBO_TAG_FIGURE)
    return nullptr;
  const auto never = [](const GumboNode* /*unused*/) { return false; };
  if (FirstUnder(caption, IsLink, never) != nullptr) return nullptr;
  const GumboNode* link = FirstUnder(
      figure,
      [&](const GumboNode* n) {
        return IsLink(n) &&
               FirstUnder(
                   n, [](const GumboNode* m) { return m->v.element.tag == GUMBO_TAG_IMG; },
                   never) != nullptr;
      },
      [&](const GumboNode* n) { return n == caption || NeverShown(n); });
  return link == nullptr ? nullptr : AttributeOf(link, "href");
}

bool HasText(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return !IsSpace(c); });
}

}  // namespace

bool HeadClutter(const GumboNode* node) {
  const GumboNode* parent = node->parent;
  if (parent == nullptr || parent->type != GUMBO_NODE_ELEMENT ||
      parent->v.element.tag != GUMBO_TAG_HEAD)
    return false;
  return node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_TITLE;
}

void LeanWriter::Markup(std::string_view markup) {
  if (!m_counting) (m_blankWaits ? m_afterBlank : m_out) += markup;
  m_tagSinceText = true;
}

void LeanWriter::Text(std::string_view text) {
  if (m_counting || m_preformatted > 0) {
    RawText(text);
    return;
  }
  for (std::size_t at = 0; at < text.size();) {
    if (IsSpace(text[at])) {
      if (m_wordBefore && !m_blankWaits) {
        m_blankWaits = true;
        m_tagBeforeBlank = m_tagSinceText;
        m_tagSinceText = false;
      }
      ++at;
      continue;
    }
    if (m_blankWaits) {
      // The rules delete one blank on each side of a tag (" <", "> "), and they first delete
      // line breaks, so blanks kept apart by line breaks are not collapsed before that:
      // one more blank for each tag side leaves exactly one.
      const int sides = (m_tagBeforeBlank ? 1 : 0) + (m_tagSinceText ? 1 : 0);
      static constexpr std::string_view kGuards[] = {" ", " \n ", " \n \n "};
      m_out += kGuards[sides];
      m_blankWaits = false;
      FlushAfterBlank();
    }
    std::size_t end = at + 1;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    AppendHtmlEscaped(m_out, word);
    m_characters += CharacterCount(word);
    m_wordBefore = true;
    m_tagSinceText = false;
    at = end;
  }
}

void LeanWriter::FlushAfterBlank() {
  m_out += m_afterBlank;
  m_afterBlank.clear();
}

void LeanWriter::Break() {
  m_blankWaits = false;
  FlushAfterBlank();
  m_wordBefore = false;
}

std::string LeanWriter::Take() {
  FlushAfterBlank();
  return std::move(m_out);
}

void LeanWriter::RawText(std::string_view text) {
  Break();
  if (!m_counting) AppendHtmlEscaped(m_out, text);
  for (const char c : text) {
    if (!IsSpace(c) && (static_cast<unsigned char>(c) & 0xC0) != 0x80) ++m_characters;
  }
}

void LeanWriter::Open(const GumboNode* element) {
  if (IsPreformatted(element->v.element.tag)) ++m_preformatted;
  if (IsBlock(element->v.element.tag)) Break();
  if (!Written(element) || m_counting) return;
  const GumboTag name = element->v.element.tag;
  const GumboVector& attributes = element->v.element.attributes;
  // The parser rebuilds an open formatting element or link for each paragraph or cell that
  // follows it, copying its attributes: a page could turn one long address into thousands. A
  // copy is written whole only where neither its link nor an earlier copy was; otherwise a link
  // is its text alone, and the others lose their attributes. Copies are known alike by their
  // values, long ones by where they are: alike long values share one copy in the tree
  // (HtmlTree), and comparing them whole would cost as much as writing them.
  const bool copy = (element->parse_flags & kCopyFlags) != 0;
  bool bare = false;
  if (m_copiesMade && (copy || name == GUMBO_TAG_A)) {
    std::string key = gumbo_normalized_tagname(name);
    for (unsigned i = 0; i < attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
      if (!Kept(attribute)) continue;
      key.append(" ").append(attribute->name).append("=");
      const std::size_t length = ::strnlen(attribute->value, kValueKeyBytes + 1);
      if (length <= kValueKeyBytes) {
        key.append(attribute->value, length).append("\"");
      } else {
        key += std::to_string(reinterpret_cast<std::uintptr_t>(attribute->value));
      }
    }
    if (!m_copiesWritten.insert(std::move(key)).second && copy) {
      if (name == GUMBO_TAG_A) {
        m_unwrittenCopies.insert(element);
        return;
      }
      bare = true;
    }
  }
  std::string tag = "<";
  tag += gumbo_normalized_tagname(name);
  for (unsigned i = 0; i < attributes.length && !bare; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (!Kept(attribute)) continue;
    tag.append(" ").append(attribute->name).append("=\"");
    AppendHtmlEscaped(tag, attribute->value, '"');
    tag += '"';
  }
  tag += '>';
  Markup(tag);
}

void LeanWriter::Close(const GumboNode* element) {
  if (IsPreformatted(element->v.element.tag)) --m_preformatted;
  if (IsBlock(element->v.element.tag)) Break();
  if (!Written(element) || IsVoid(element->v.element.tag) || m_counting) return;
  if (m_unwrittenCopies.erase(element) > 0) return;
  std::string tag = "</";
  tag.append(gumbo_normalized_tagname(element->v.element.tag)).append(">");
  Markup(tag);
}

void LeanWriter::Write(const GumboNode* node, const Skip& skip) {
  auto left = [&](const GumboNode* n) {
    return NeverShown(n) || HeadClutter(n) || (skip && skip(n));
  };
  // The elements that hold text or something that shows itself; the others would only leave
  // empty tags (an empty <div> becomes a paragraph break under the rules).
  std::unordered_set<const GumboNode*> shown;
  auto mark = [&](const GumboNode* from) {
    for (const GumboNode* n = from; n != nullptr && shown.insert(n).second && n != node;)
      n = n->parent;
  };
  m_copiesMade = m_copiesMade || (node->parse_flags & kCopyFlags) != 0;
  // A counting writer enters them all: those left unmarked hold no characters.
  ForEachNode(node, [&](const GumboNode* child) {
    if (child == node)
      return !m_counting && !left(node) && node->type == GUMBO_NODE_ELEMENT ? Walk::kInto
                                                                            : Walk::kPast;
    if (IsFormula(child) && !(skip && skip(child))) {
      if (HasText(FormulaText(child))) mark(child->parent);
      return Walk::kPast;
    }
    if (left(child)) return Walk::kPast;
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA) {
      if (HasText(child->v.text.text)) mark(child->parent);
    } else if (child->type == GUMBO_NODE_ELEMENT) {
      if (ShowsItself(child)) mark(child);
      m_copiesMade = m_copiesMade || (child->parse_flags & kCopyFlags) != 0;
      return Walk::kInto;
    }
    return Walk::kPast;
  });

  std::vector<const GumboNode*> linkedCaptions;  // open captions written inside a link
  auto enter = [&](const GumboNode* n) {
    if (IsFormula(n) && !(skip && skip(n))) {
      Text(FormulaText(n));
      return Walk::kPast;
    }
    if (left(n)) return Walk::kPast;
    if (n->type == GUMBO_NODE_ELEMENT && !m_counting && !shown.contains(n)) return Walk::kPast;
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        Text(n->v.text.text);
        return Walk::kPast;
      case GUMBO_NODE_ELEMENT:
        if (n->v.element.tag == GUMBO_TAG_NOFRAMES) {
          WriteNoframes(n);
          return Walk::kPast;
        }
        if (const char* alt = AltInstead(n)) {
          Text(alt);
          return Walk::kPast;
        }
        Open(n);
        if (n->v.element.tag == GUMBO_TAG_FIGCAPTION && !m_counting) {
          if (const char* href = CaptionLink(n)) {
            std::string link = "<a href=\"";
            AppendHtmlEscaped(link, href, '"');
            Markup(link + "\">");
            linkedCaptions.push_back(n);
          }
        }
        return Walk::kInto;
      default:
        return Walk::kPast;  // comments; the document node is never handed in
    }
  };
  ForEachNode(node, enter, [&](const GumboNode* done) {
    if (!linkedCaptions.empty() && linkedCaptions.back() == done) {
      Markup("</a>");
      linkedCaptions.pop_back();
    }
    Close(done);
  });
}

void LeanWriter::WriteNoframes(const GumboNode* element) {
  // The parser keeps its content as text; without frames the handheld shows it as a page.
  // Markup inside that markup's own <noframes> is not read a third time.
  if (m_inFragment) return;
  std::string markup;
  const GumboVector& children = element->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
      markup += child->v.text.text;
  }
  const HtmlTree fragment(markup, HtmlTree::Fragment{});
  m_inFragment = true;
  const GumboVector& nodes = fragment.Root()->v.element.children;
  for (unsigned i = 0; i < nodes.length; ++i) Write(static_cast<const GumboNode*>(nodes.data[i]));
  m_inFragment = false;
}

std::string LeanPage(const HtmlTree& tree) {
  LeanWriter writer;
  writer.Write(tree.Root());
  return writer.Take();
}

}  // namespace lumaret

#include "convert/tree/html_tree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ascii.h"
#include "common/text8.h"

namespace lumaret {

class HtmlTree::Arena {
 public:
  static void* Allocate(void* arena, std::size_t size) {
    return static_cast<Arena*>(arena)->Allocate(size);
  }
  static void Free(void* /*arena*/, void* /*memory*/) {}

  void* Allocate(std::size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > kBlock / 4)
      return m_blocks.emplace_back(std::make_unique_for_overwrite<std::byte[]>(size)).get();
    if (size > m_left) {
      m_next = m_blocks.emplace_back(std::make_unique_for_overwrite<std::byte[]>(kBlock)).get();
      m_left = kBlock;
    }
    void* memory = m_next;
    m_next += size;
    m_left -= size;
    return memory;
  }

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::unique_ptr<std::byte[]>> m_blocks;
  std::byte* m_next = nullptr;
  std::size_t m_left = 0;
};

GumboOptions HtmlTree::Options(Arena& arena) {
  GumboOptions options = kGumboDefaultOptions;
  // The parser's error list would otherwise grow with every stray tag of the page.
  options.max_errors = 0;
  options.allocator = &Arena::Allocate;
  options.deallocator = &Arena::Free;
  options.userdata = &arena;
  return options;
}

HtmlTree::HtmlTree(const ParserInput& input) : m_arena(std::make_unique<Arena>()) {
  const GumboOptions options = Options(*m_arena);
  const std::string_view markup = input.Markup();
  m_output = gumbo_parse_with_options(&options, markup.data(), markup.size());
  if (input.Carries()) TakeBackCarried(input);
}

HtmlTree::HtmlTree(std::string_view utf8, Fragment /*unused*/)
    : m_arena(std::make_unique<Arena>()) {
  GumboOptions options = Options(*m_arena);
  options.fragment_context = GUMBO_TAG_BODY;
  std::string markup;
  AppendForParser(utf8, markup);
  m_output = gumbo_parse_with_options(&options, markup.data(), markup.size());
}

HtmlTree::~HtmlTree() = default;

// Puts every carried text in the place of its mark, in text and attribute values alike. The
// parser copies the attributes of each formatting element and link it rebuilds, and a page can
// make it rebuild one thousands of times: alike values share one copy.
void HtmlTree::TakeBackCarried(const ParserInput& input) {
  std::string expanded;
  std::unordered_map<std::string_view, const char*> values;
  const auto takeBack = [&](const char*& text, bool value) {
    const std::string_view marked(text);
    if (!ParserInput::Marked(marked)) return;
    if (value) {
      if (const auto known = values.find(marked); known != values.end()) {
        text = known->second;
        return;
      }
    }
    expanded.clear();
    input.AppendTakenBack(marked, expanded);
    auto* copy = static_cast<char*>(m_arena->Allocate(expanded.size() + 1));
    std::memcpy(copy, expanded.c_str(), expanded.size() + 1);
    if (value) values.emplace(marked, copy);
    text = copy;
  };
  ForEachNode(m_output->document, [&](GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT) {
      takeBack(node->v.text.text, false);
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      const GumboVector& attributes = node->v.element.attributes;
      for (unsigned i = 0; i < attributes.length; ++i)
        takeBack(static_cast<GumboAttribute*>(attributes.data[i])->value, true);
    }
    return Walk::kInto;
  });
}

const char* AttributeOf(const GumboNode* element, const char* name) {
  if (element->type != GUMBO_NODE_ELEMENT && element->type != GUMBO_NODE_TEMPLATE) return nullptr;
  // The parser writes the names of HTML attributes in lower case, as every name asked here is.
  const GumboVector& attributes = element->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (std::strcmp(attribute->name, name) == 0) return attribute->value;
  }
  return nullptr;
}

namespace {

bool HidesByStyle(std::string_view style) {
  std::string squeezed;
  squeezed.reserve(style.size());
  for (const char c : style) {
    if (IsSpace(c)) continue;
    squeezed += AsciiLower(c);
  }
  return squeezed.find("display:none") != std::string::npos ||
         squeezed.find("visibility:hidden") != std::string::npos;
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
      return MarkedHidden(node);
  }
}

bool MarkedHidden(const GumboNode* element) {
  // A form's hidden field is sent with it, though never shown.
  if (AttributeOf(element, "hidden") != nullptr && element->v.element.tag != GUMBO_TAG_INPUT)
    return true;
  if (const char* aria = AttributeOf(element, "aria-hidden"); aria && EqualsFolded(aria, "true"))
    return true;
  const char* style = AttributeOf(element, "style");
  return style != nullptr && HidesByStyle(style);
}

std::string FormulaText(const GumboNode* math) {
  if (const char* alt = AttributeOf(math, "alttext"); alt != nullptr && *alt != '\0') return alt;
  std::string text;
  ForEachNode(math, [&](const GumboNode* child) {
    if (child == math) return Walk::kInto;
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
        child->type == GUMBO_NODE_CDATA) {
      text += child->v.text.text;
      return Walk::kPast;
    }
    return child->type == GUMBO_NODE_ELEMENT && child->v.element.tag != GUMBO_TAG_ANNOTATION_XML &&
                   AttributeOf(child, "encoding") == nullptr  // an annotation
               ? Walk::kInto
               : Walk::kPast;
  });
  return text;
}

bool IsBlockContainer(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
      return true;
    default:
      return false;
  }
}

std::size_t CharacterCount(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace lumaret

// The HTML5 parser's tree of a UTF-8 page (Gumbo, a C library), and the few questions the lean
// and article writers ask of its nodes, and the one walk over it (ForEachNode).
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/tree/parser_input.h"

namespace lumaret {

class HtmlTree {
 public:
  // utf8 need not outlive the tree: its users read only the text and attribute values the
  // parser copied, never the nodes' pointers into the page. Comments, script and style
  // elements are empty, and an element keeps only the attributes ReadAttribute names for
  // readers (one more that a writer reads must be in its list; the parser's rule for three alike
  // formatting elements then takes ones that differ only in others for alike). A run of blanks may
  // be one blank, except inside pre and listing. Otherwise the tree is the one the parser builds of
  // the page as it stands. Alike attribute values long enough to be carried are one copy, at
  // one address, however many elements the parser gave them.
  HtmlTree(std::string_view utf8, std::span<const AttributeNames> readers)
      : HtmlTree(ParserInput(utf8, readers)) {}
  explicit HtmlTree(const ParserInput& input);
  // Parsed as the content of a <body>: markup the page keeps as text, such as <noframes>.
  struct Fragment {};
  HtmlTree(std::string_view utf8, Fragment /*unused*/);
  ~HtmlTree();
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  const GumboNode* Root() const { return m_output->root; }  // the <html> element

 private:
  class Arena;
  static GumboOptions Options(Arena& arena);
  void TakeBackCarried(const ParserInput& input);

  std::unique_ptr<Arena> m_arena;  // all the tree's memory, given back at once
  GumboOutput* m_output;
};

// The value of an attribute, or nullptr when the element has none of that name (given in lower
// case).
const char* AttributeOf(const GumboNode* element, const char* name);

// True for an element the handheld never shows, with all its content: script, style, svg and
// the like, and one marked hidden (MarkedHidden). Head content other than the title is left to
// the caller. A formula (math) is never shown as markup; its text may be (FormulaText).
bool NeverShown(const GumboNode* node);

// True for an element marked hidden: hidden (but a form's field), aria-hidden="true", an inline
// display:none or visibility:hidden.
bool MarkedHidden(const GumboNode* element);

// What a <math> element reads as: its alttext, else the text of its content less the annotations
// (a formula's source in another notation).
std::string FormulaText(const GumboNode* math);

// What the walk does after enter met a node: goes into its children, passes them, or ends.
enum class Walk { kInto, kPast, kStop };

// The one walk over the tree: node and what lies under it in document order, without recursion
// (a page may nest elements a hundred thousand deep). enter(n) is called for each node met and
// says what to do next; leave(n) after the children of each node enter went into. Only the
// document node, elements and templates have children. False when enter ended the walk.
template <class Node, class Enter, class Leave>
bool ForEachNode(Node* node, Enter&& enter, Leave&& leave) {
  struct Frame {
    Node* node;
    unsigned next;
  };
  std::vector<Frame> open;
  Node* met = node;
  while (true) {
    if (met != nullptr) {
      const Walk walk = enter(met);
      if (walk == Walk::kStop) return false;
      if (walk == Walk::kInto) open.push_back({met, 0});
      met = nullptr;
    }
    if (open.empty()) return true;
    Frame& top = open.back();
    const GumboVector* children = nullptr;
    if (top.node->type == GUMBO_NODE_DOCUMENT) {
      children = &top.node->v.document.children;
    } else if (top.node->type == GUMBO_NODE_ELEMENT || top.node->type == GUMBO_NODE_TEMPLATE) {
      children = &top.node->v.element.children;
    }
    if (children != nullptr && top.next < children->length) {
      met = static_cast<Node*>(children->data[top.next++]);
      continue;
    }
    Node* done = top.node;
    open.pop_back();
    leave(done);
  }
}

template <class Node, class Enter>
bool ForEachNode(Node* node, Enter&& enter) {
  return ForEachNode(node, std::forward<Enter>(enter), [](Node* /*unused*/) {});
}

// The elements that hold the blocks of a page's text (paragraphs, sections, lists and their
// items, tables, headings, figures and their captions ...): each starts a line, and one inside a
// division makes it a container rather than a paragraph. The article finder and lean read this
// one table; lean adds the tags that only break a line.
bool IsBlockContainer(GumboTag tag);

// The characters (not bytes) of UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace lumaret

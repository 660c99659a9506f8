// The HTML5 parser's tree of a UTF-8 page (Gumbo, a C library), and the few questions the lean
// and article writers ask of its nodes. Every walk over the tree is iterative: a page may nest
// elements a hundred thousand deep.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace lumaret {

class HtmlTree {
 public:
  // utf8 need not outlive the tree: its users read only the text and attribute values the
  // parser copied, never the nodes' pointers into the page. The tree has no comments, script and
  // style elements are empty, and an element keeps only the attributes html_tree.cpp names as
  // read (ReadAttribute): one more that a writer reads must be named there.
  explicit HtmlTree(std::string_view utf8);
  // Parsed as the content of a <body>: markup the page keeps as text, such as <noframes>.
  struct Fragment {};
  HtmlTree(std::string_view utf8, Fragment /*unused*/);
  ~HtmlTree();
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  const GumboNode* Root() const { return m_output->root; }  // the <html> element

 private:
  GumboOutput* m_output;
};

// The value of an attribute, or nullptr when the element has none of that name.
const char* AttributeOf(const GumboNode* element, const char* name);

// True for an element the handheld never shows, with all its content: script, style, svg and
// the like, and one marked hidden (hidden, aria-hidden="true", an inline display:none or
// visibility:hidden). Head content other than the title is left to the caller.
bool NeverShown(const GumboNode* node);

// The characters (not bytes) of UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace lumaret

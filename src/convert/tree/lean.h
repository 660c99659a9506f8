// Lean HTML: the parser's tree written back with only what the handheld can use. Elements that
// are never shown go with their content (a formula is written as its text), head content but
// the title and comments go, and of the attributes only those the small tag set needs stay
// (kLeanAttributes). Where a blank between two words meets a tag, it is written so that the HTML
// rules' deletion of blanks next to tags leaves one.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "convert/tree/html_tree.h"

namespace lumaret {

// What the tags left after the HTML rules use: links and anchors, forms and their fields, table
// cells' spans, lists' numbering, and an image's source and alternative text.
inline constexpr std::array<std::string_view, 18> kLeanAttributes = {
    "href",    "name",     "src",      "alt",       "value",   "type",
    "action",  "method",   "size",     "maxlength", "colspan", "rowspan",
    "checked", "selected", "multiple", "rows",      "cols",    "start"};

class LeanWriter {
 public:
  // Also leaves out every node for which skip is true, with its content.
  using Skip = std::function<bool(const GumboNode*)>;

  // A writer that only counts the characters it would write (TextCharacters).
  struct Counting {};
  LeanWriter() = default;
  explicit LeanWriter(Counting /*unused*/) : m_counting(true) {}

  // Writes node and its content.
  void Write(const GumboNode* node, const Skip& skip = {});
  // Writes a tag or other markup as it is.
  void Markup(std::string_view markup);
  // Writes UTF-8 text, escaped, its blanks collapsed.
  void Text(std::string_view text);

  // The characters of text written so far, blanks not counted.
  std::size_t TextCharacters() const { return m_characters; }
  std::string Take();

 private:
  void Open(const GumboNode* element);
  void Close(const GumboNode* element);
  void RawText(std::string_view text);
  void WriteNoframes(const GumboNode* element);
  // A line break on the handheld: a blank before it needs no keeping.
  void Break();
  void FlushAfterBlank();

  std::string m_out;
  std::size_t m_characters = 0;
  bool m_wordBefore = false;  // text was written, and no blank after it yet
  // A blank after a word waits for the next word, which writes it before the markup written
  // since (m_afterBlank); a line break drops it.
  bool m_blankWaits = false;
  std::string m_afterBlank;
  bool m_tagBeforeBlank = false;
  bool m_tagSinceText = false;  // since the last character of text, or the blank
  int m_preformatted = 0;       // open <pre>, <listing> and <textarea> elements
  bool m_inFragment = false;    // writing the markup of a <noframes>
  bool m_counting = false;
  bool m_copiesMade = false;  // some element written is a copy the parser made
  std::unordered_set<std::string> m_copiesWritten;  // links and the parser's copies, by values
  std::unordered_set<const GumboNode*> m_unwrittenCopies;  // links written as their text
};

// The whole page, lean.
std::string LeanPage(const HtmlTree& tree);

// True for what lean leaves out of the <head>: all but the title.
bool HeadClutter(const GumboNode* node);

}  // namespace lumaret

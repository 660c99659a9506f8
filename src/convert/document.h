// The document buffer and its rewriting primitives. Every conversion is built from these calls;
// each is one left-to-right pass that builds its result once and then replaces the buffer.
// Searches ignore letter case by the Windows-1250 pairs of common/text8.h (except the exact-case
// variant), and a match is always exactly as long as the search text.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

class Document {
 public:
  Document() = default;
  explicit Document(std::string text) : m_doc(std::move(text)) {}

  std::string& Doc() { return m_doc; }
  const std::string& Doc() const { return m_doc; }

  // Replaces every non-overlapping occurrence of Before (not empty), left to right; an inserted
  // After is never searched again, and a match formed by a deletion is not found.
  void ReplaceText(std::string_view Before, std::string_view After);
  // The same scan comparing bytes exactly, letter case included.
  void ReplaceTextExactCase(std::string_view Before, std::string_view After);
  // Cuts every tag (TwoSided false: "<" + What through the next ">") or element (TwoSided true:
  // through the next "</" + What + ">") whose opening starts with "<" + What, a prefix match.
  // "!--" always ends at "-->". An opening with no end marker after it stays, with all the text
  // after it, and the call ends there.
  void RemoveElem(std::string_view What, bool TwoSided);
  // RemoveElem(What, false), then ReplaceText("</" + What + ">", "").
  void UnTag(std::string_view What);
  // Trims spaces (0x20 only) at both ends and shrinks every run of spaces to one.
  void CollectSpaces();
  // Writes Doc then CR LF to WorkFolder + "output.htm" (plain concatenation).
  Status DumpProcessedDoc(std::string_view WorkFolder) const;

 private:
  std::string m_doc;
};

}  // namespace lumaret

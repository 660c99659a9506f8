// The document buffer and its rewriting primitives. Every conversion is built from these calls;
// each is one left-to-right pass that leaves the buffer as it is when it finds nothing, and
// otherwise writes its result once: in place when it is no longer, else into one new buffer.
// Searches ignore letter case by the Windows-1250 pairs of common/text8.h (except the exact-case
// variant), and a match is always exactly as long as the search text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

// Told where a rewrite joined two pieces of text, so that an index of the document can stay
// valid without a rescan. Only passes that change the document call it.
class SpliceObserver {
 public:
  virtual ~SpliceObserver() = default;
  // out is the new document so far (final up to its end); out[at, end) was just inserted, empty
  // for a deletion. What follows is not known yet.
  virtual void Spliced(std::string_view out, std::size_t at) = 0;
  // The pass is complete and out is the whole new document.
  virtual void Finished(std::string_view out) = 0;
};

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
  // Writes Doc, at most its first kMaxProcessedCopy bytes, then CR LF to WorkFolder +
  // "output.htm" (plain concatenation), as a new file in place of the old one.
  Status DumpProcessedDoc(std::string_view WorkFolder) const;

  // While set, every primitive that changes Doc reports its splices to observer (nullptr: none).
  void SetSpliceObserver(SpliceObserver* observer) { m_observer = observer; }
  SpliceObserver* spliceObserver() const { return m_observer; }

 private:
  std::string m_doc;
  SpliceObserver* m_observer = nullptr;
};

}  // namespace lumaret

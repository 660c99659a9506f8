// Conventions of this file:
// - Positions are 0-based offsets into the buffer; the 1-based positions of the definitions
//   never appear here.
// - Every comparison goes through kFoldCase (common/text8.h), except the exact-case variant.
// - Every primitive is one left-to-right pass. A pass that finds nothing leaves the buffer
//   untouched. A pass whose result is no longer than its input compacts the buffer in place:
//   the write position never overtakes the read position, and nothing below the read position
//   is read again. Only a replacement longer than its search text builds a second buffer, of
//   exactly the final size.
// - Because each search resumes after the inserted text (or after the end of a cut), a match
//   always lies wholly in original text: searching the input gives the same matches as
//   searching the rewritten document step by step.
#include "convert/rules/document.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "common/file_io.h"
#include "common/text8.h"
#include "common/work_files.h"
#include "convert/limits.h"

namespace lumaret {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

enum class Compare { kFolded, kExact };

// Where up to three neighbouring bytes stand, each one of two values (a byte and its case
// partner): 16 positions at a time with the compiler's vector extension, then byte by byte.
class RunScanner {
 public:
  // width bytes, the k-th being first[k] or second[k]; width is 1 to 3.
  RunScanner(const unsigned char* first, const unsigned char* second, std::size_t width)
      : m_width(width) {
    for (std::size_t k = 0; k < 3; ++k) {
      m_first[k] = first[k < width ? k : width - 1];
      m_second[k] = second[k < width ? k : width - 1];
    }
  }

  // The first position i >= from where the bytes stand at i, i + 1 (, i + 2), or kNone.
  std::size_t Next(std::string_view text, std::size_t from) const {
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = from;
    Bytes16 f[3];
    Bytes16 g[3];
    for (std::size_t k = 0; k < 3; ++k) {
      f[k] = Splat(m_first[k]);
      g[k] = Splat(m_second[k]);
    }
    // A shorter run repeats its last compare.
    const std::size_t second = m_width > 1 ? 1 : 0;
    const std::size_t third = m_width - 1;
    for (; i + 16 + third <= n; i += 16) {
      Bytes16 x;
      Bytes16 y;
      Bytes16 z;
      std::memcpy(&x, d + i, 16);
      std::memcpy(&y, d + i + second, 16);
      std::memcpy(&z, d + i + third, 16);
      const auto hits =
          ((x == f[0]) | (x == g[0])) & ((y == f[1]) | (y == g[1])) & ((z == f[2]) | (z == g[2]));
      std::uint64_t low;
      std::uint64_t high;
      std::memcpy(&low, &hits, 8);
      std::memcpy(&high, reinterpret_cast<const char*>(&hits) + 8, 8);
      if (low != 0) return i + FirstLane(low);
      if (high != 0) return i + 8 + FirstLane(high);
    }
    for (; i + m_width <= n; ++i) {
      bool all = true;
      for (std::size_t k = 0; k < m_width && all; ++k)
        all = d[i + k] == m_first[k] || d[i + k] == m_second[k];
      if (all) return i;
    }
    return kNone;
  }

 private:
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  // The lowest-addressed lane of eight that is set (all ones).
  static std::size_t FirstLane(std::uint64_t lanes) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(lanes)
                                                                : std::countl_zero(lanes);
    return static_cast<std::size_t>(bits) / 8;
  }
  static Bytes16 Splat(unsigned char c) {
    Bytes16 v;
    std::memset(&v, c, sizeof v);
    return v;
  }
  std::size_t m_width;
  unsigned char m_first[3];
  unsigned char m_second[3];
};

// Finds a search text left to right. It first looks for a run of up to three of its bytes (with
// their case partners), or with memchr for a single byte that has no partner, then compares the
// whole text there.
class Finder {
 public:
  Finder(std::string_view needle, Compare compare) : m_compare(compare) {
    m_needle.assign(needle);
    if (compare == Compare::kFolded) {
      for (char& c : m_needle) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    }
    m_byte = static_cast<unsigned char>(m_needle[0]);
    if (m_needle.size() == 1 && (compare == Compare::kExact || CasePartner(m_byte) == m_byte))
      return;
    // A closing tag: "</" starts every one of them, the name after it far fewer.
    m_anchor = m_needle.size() >= 4 && m_needle.compare(0, 2, "</") == 0 ? 1 : 0;
    const std::size_t width = std::min<std::size_t>(3, m_needle.size() - m_anchor);
    unsigned char first[3];
    unsigned char second[3];
    for (std::size_t k = 0; k < width; ++k) {
      first[k] = static_cast<unsigned char>(m_needle[m_anchor + k]);
      second[k] = compare == Compare::kFolded ? CasePartner(first[k]) : first[k];
    }
    m_scanner.emplace(first, second, width);
  }

  // The first match starting at or after from, or kNone.
  std::size_t Find(std::string_view text, std::size_t from) const {
    if (m_needle.size() > text.size()) return kNone;
    const std::size_t last = text.size() - m_needle.size();
    for (std::size_t start = from; start <= last; ++start) {
      const std::size_t hit = NextAnchor(text, start + m_anchor);
      if (hit == kNone || hit - m_anchor > last) return kNone;
      start = hit - m_anchor;
      if (MatchesAt(text, start)) return start;
    }
    return kNone;
  }

 private:
  std::size_t NextAnchor(std::string_view text, std::size_t from) const {
    if (m_scanner) return m_scanner->Next(text, from);
    const void* hit = std::memchr(text.data() + from, m_byte, text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : kNone;
  }

  bool MatchesAt(std::string_view text, std::size_t start) const {
    const char* p = text.data() + start;
    if (m_compare == Compare::kExact) return std::memcmp(p, m_needle.data(), m_needle.size()) == 0;
    for (std::size_t i = 0; i < m_needle.size(); ++i) {
      if (FoldCase(static_cast<unsigned char>(p[i])) != static_cast<unsigned char>(m_needle[i]))
        return false;
    }
    return true;
  }

  std::string m_needle;
  Compare m_compare;
  std::size_t m_anchor = 0;
  unsigned char m_byte = 0;
  std::optional<RunScanner> m_scanner;
};

// Writes the result of a pass front to back, into the buffer itself (a shrinking pass) or into
// a second buffer of the final size, and reports every splice.
class Writer {
 public:
  Writer(char* out, SpliceObserver* observer) : m_out(out), m_observer(observer) {}

  void Copy(const char* from, std::size_t n) {
    if (from != m_out + m_size) std::memmove(m_out + m_size, from, n);
    m_size += n;
  }
  void Splice(std::string_view inserted) {
    const std::size_t at = m_size;
    if (!inserted.empty()) std::memcpy(m_out + m_size, inserted.data(), inserted.size());
    m_size += inserted.size();
    if (m_observer) m_observer->Spliced(std::string_view(m_out, m_size), at);
  }
  std::size_t size() const { return m_size; }

 private:
  char* m_out;
  SpliceObserver* m_observer;
  std::size_t m_size = 0;
};

void Finish(std::string& doc, std::size_t size, SpliceObserver* observer) {
  doc.resize(size);
  if (observer) observer->Finished(doc);
}

bool Overlaps(std::string_view part, const std::string& whole) {
  std::less<const char*> before;
  return !part.empty() && !before(part.data() + part.size(), whole.data() + 1) &&
         before(part.data(), whole.data() + whole.size());
}

void ReplacePass(std::string& doc, std::string_view Before, std::string_view After, Compare compare,
                 SpliceObserver* observer) {
  if (Before.empty()) return;
  // The replacement is copied into the buffer being rewritten; it must not live there.
  std::string ownAfter;
  if (Overlaps(After, doc)) After = ownAfter.assign(After);

  const Finder finder(Before, compare);
  const std::string_view text(doc);
  std::size_t match = finder.Find(text, 0);
  if (match == kNone) return;

  std::string grown;
  char* out = doc.data();
  if (After.size() > Before.size()) {
    std::size_t count = 0;
    for (std::size_t at = match; at != kNone; at = finder.Find(text, at + Before.size())) ++count;
    grown.resize(text.size() + count * (After.size() - Before.size()));
    out = grown.data();
  }

  Writer writer(out, observer);
  std::size_t read = 0;
  while (match != kNone) {
    writer.Copy(text.data() + read, match - read);
    writer.Splice(After);
    read = match + Before.size();
    match = finder.Find(text, read);
  }
  writer.Copy(text.data() + read, text.size() - read);
  if (out != doc.data()) {
    doc.swap(grown);
    if (observer) observer->Finished(doc);
  } else {
    Finish(doc, writer.size(), observer);
  }
}

}  // namespace

void Document::ReplaceText(std::string_view Before, std::string_view After) {
  ReplacePass(m_doc, Before, After, Compare::kFolded, m_observer);
}

void Document::ReplaceTextExactCase(std::string_view Before, std::string_view After) {
  ReplacePass(m_doc, Before, After, Compare::kExact, m_observer);
}

void Document::RemoveElem(std::string_view What, bool TwoSided) {
  std::string opening;
  opening.reserve(What.size() + 1);
  opening.append("<").append(What);
  std::string marker = ">";
  if (What == "!--") {
    marker = "-->";
  } else if (TwoSided) {
    marker.reserve(What.size() + 3);
    marker.assign("</").append(What).append(">");
  }
  const Finder open(opening, Compare::kFolded);
  const Finder close(marker, Compare::kFolded);
  const std::string_view text(m_doc);

  std::size_t start = open.Find(text, 0);
  if (start == kNone) return;
  // The end marker is looked for from the "<" itself, so "<!-->" is a whole comment.
  std::size_t end = close.Find(text, start);
  if (end == kNone) return;

  Writer writer(m_doc.data(), m_observer);
  std::size_t read = 0;
  while (start != kNone && end != kNone) {
    writer.Copy(text.data() + read, start - read);
    writer.Splice({});
    read = end + marker.size();
    start = open.Find(text, read);
    // An opening without an end marker, and everything after it, stays as it is.
    end = start == kNone ? kNone : close.Find(text, start);
  }
  writer.Copy(text.data() + read, text.size() - read);
  Finish(m_doc, writer.size(), m_observer);
}

void Document::UnTag(std::string_view What) {
  RemoveElem(What, false);
  std::string closing;
  closing.reserve(What.size() + 3);
  closing.append("</").append(What).append(">");
  ReplaceText(closing, "");
}

void Document::CollectSpaces() {
  const std::size_t first = m_doc.find_first_not_of(' ');
  if (first == std::string::npos) {
    if (!m_doc.empty()) Finish(m_doc, 0, m_observer);
    return;
  }
  const std::size_t end = m_doc.find_last_not_of(' ') + 1;
  const std::size_t run = m_doc.find("  ", first);
  if (first == 0 && end == m_doc.size() && (run == std::string::npos || run >= end)) return;

  const char* data = m_doc.data();
  Writer writer(m_doc.data(), m_observer);
  if (first > 0) writer.Splice({});
  std::size_t read = first;
  while (read < end) {
    const void* hit = std::memchr(data + read, ' ', end - read);
    if (hit == nullptr) break;
    const auto space = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    writer.Copy(data + read, space + 1 - read);
    std::size_t after = space + 1;
    while (data[after] == ' ') ++after;  // stops at the last non-space at the latest
    if (after > space + 1) writer.Splice({});
    read = after;
  }
  writer.Copy(data + read, end - read);
  Finish(m_doc, writer.size(), m_observer);
}

Status Document::DumpProcessedDoc(std::string_view WorkFolder) const {
  const std::string path = std::string(WorkFolder) + std::string(kPageCopyFile);
  constexpr std::string_view kLineEnd = "\r\n";
  const std::string_view copy = std::string_view(m_doc).substr(0, kMaxProcessedCopy);
  if (Status written = WriteWorkFile(path, {copy, kLineEnd}); !written)
    return Error{"cannot write \"" + path + "\": " + written.error()};
  return Status::Ok();
}

}  // namespace lumaret

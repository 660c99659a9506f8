#include "convert/rules/html.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/text8.h"
#include "convert/limits.h"
#include "convert/pages/parts.h"
#include "convert/rules/transliteration.h"

namespace lumaret {
namespace {

// What follows each "<" in the page, folded: its first character, its first two, and (hashed)
// its first three and four. Nearly every search text of the rules starts with "<", and on a real
// page most of the 126 find nothing, so a rule whose start is missing here is skipped without a
// scan. The sets may hold starts that are gone (cuts are not subtracted) but never miss one: they
// are filled once from the page and then at every splice, where text that was apart comes
// together.
class TagStarts final : public SpliceObserver {
 public:
  explicit TagStarts(std::string_view doc) {
    for (const char* p = doc.data(); (p = Next(p, doc)) != nullptr; ++p) {
      Note(doc, static_cast<std::size_t>(p - doc.data()));
    }
  }

  // False only when needle cannot occur in the page.
  bool MayOccur(std::string_view needle) const {
    if (needle.size() < 2 || needle[0] != '<') return true;
    const std::size_t known = std::min(needle.size() - 1, kDepth);
    return m_seen[known - 1][Key(needle.substr(1, known))];
  }

  void Spliced(std::string_view out, std::size_t at) override {
    Resolve(out, false);
    // A "<" up to kDepth characters before the splice, or inside the inserted text.
    for (std::size_t p = at >= kDepth ? at - kDepth : 0; p < out.size(); ++p) {
      if (out[p] != '<') continue;
      if (p + kDepth < out.size()) {
        Note(out, p);
      } else if (m_pending == 0 || m_waiting[m_pending - 1] < p) {
        m_waiting[m_pending++] = p;
      }
    }
  }

  void Finished(std::string_view out) override { Resolve(out, true); }

 private:
  static constexpr std::size_t kDepth = 4;
  static constexpr std::size_t kBits = 1 << 16;

  static const char* Next(const char* from, std::string_view doc) {
    const std::size_t left = doc.size() - static_cast<std::size_t>(from - doc.data());
    return static_cast<const char*>(std::memchr(from, '<', left));
  }

  // The folded characters, exactly for one or two, hashed for three and four.
  static std::size_t Key(std::string_view start) {
    std::uint32_t key = 0;
    for (char c : start) key = (key << 8) | FoldCase(static_cast<unsigned char>(c));
    if (start.size() <= 2) return key;
    return (key * 2654435761u) >> 16;
  }

  void Note(std::string_view doc, std::size_t p) {
    const std::size_t known = std::min(doc.size() - p - 1, kDepth);
    // Pages repeat the same tags over and over; a start just noted needs no hashing again.
    std::uint64_t word = known;
    for (std::size_t n = 1; n <= known; ++n)
      word = (word << 8) | static_cast<unsigned char>(doc[p + n]);
    if (word == m_lastNoted) return;
    m_lastNoted = word;
    for (std::size_t n = 1; n <= known; ++n) m_seen[n - 1][Key(doc.substr(p + 1, n))] = true;
  }

  // A "<" near the end of the text written so far waits until the characters after it are
  // there, or until the pass ends.
  void Resolve(std::string_view out, bool final) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_pending; ++i) {
      const std::size_t p = m_waiting[i];
      if (p + kDepth < out.size() || final) {
        Note(out, p);
      } else {
        m_waiting[kept++] = p;
      }
    }
    m_pending = kept;
  }

  std::array<std::bitset<kBits>, kDepth> m_seen;
  // Only a "<" among the last kDepth characters written can be waiting.
  std::array<std::size_t, kDepth> m_waiting{};
  std::size_t m_pending = 0;
  std::uint64_t m_lastNoted = ~std::uint64_t{0};
};

std::string Closing(std::string_view What) {
  std::string closing;
  closing.reserve(What.size() + 3);
  closing.append("</").append(What).append(">");
  return closing;
}

void ApplyIfPossible(Document& doc, const HtmlRule& rule, const TagStarts& starts) {
  std::string opening;
  opening.reserve(rule.text.size() + 1);
  opening.append("<").append(rule.text);
  switch (rule.kind) {
    case HtmlRuleKind::kRemoveElem:
      if (starts.MayOccur(opening)) doc.RemoveElem(rule.text, rule.TwoSided);
      return;
    case HtmlRuleKind::kUnTag: {
      if (starts.MayOccur(opening)) doc.RemoveElem(rule.text, false);
      const std::string closing = Closing(rule.text);
      if (starts.MayOccur(closing)) doc.ReplaceText(closing, "");
      return;
    }
    case HtmlRuleKind::kReplaceText:
      if (starts.MayOccur(rule.text)) doc.ReplaceText(rule.text, rule.After);
      return;
  }
}

}  // namespace

void ApplyHtmlRule(Document& doc, const HtmlRule& rule) {
  switch (rule.kind) {
    case HtmlRuleKind::kRemoveElem:
      doc.RemoveElem(rule.text, rule.TwoSided);
      return;
    case HtmlRuleKind::kUnTag:
      doc.UnTag(rule.text);
      return;
    case HtmlRuleKind::kReplaceText:
      doc.ReplaceText(rule.text, rule.After);
      return;
  }
}

void SimplifyHtml(Document& doc, PageLetters letters) {
  SpliceObserver* const outer = doc.spliceObserver();
  TagStarts starts(doc.Doc());
  doc.SetSpliceObserver(&starts);
  doc.CollectSpaces();
  // After the spaces: a line break between two spaces leaves two spaces in a row.
  doc.ReplaceText("\r", "");
  doc.ReplaceText("\n", "");
  doc.ReplaceText("\t", "");
  for (const HtmlRule& rule : kHtmlRules) ApplyIfPossible(doc, rule, starts);
  doc.SetSpliceObserver(outer);
  if (letters == PageLetters::kAsFetched) Transliterate(doc);
}

Status PreprocessDoc(Document& doc, ContentAnnouncer& announcer, std::string_view WorkFolder,
                     const ReadingSettings& reading, std::string_view charset, TextCut cut,
                     const PageModes& modes, ProcessRunner* runner) {
  announcer.SendConverting();
  const bool readable = reading.on || modes.any();
  if (readable) {
    // Decoded once: the tree modes parse the same text that reading mode then writes.
    Result<DecodedPage> page = DecodePage(std::move(doc.Doc()), charset);
    if (!page) return page.status();
    if (modes.any()) {
      PageModesResult rewritten = ApplyPageModes(*page, modes, runner);
      if (rewritten.stopped) return Error{std::string(kStoppedReason)};
      if (!rewritten.logLine.empty()) announcer.Notice(rewritten.logLine);
      if (rewritten.rewritten) {
        // The log is still told how the fetched page was read.
        page->text = std::move(rewritten.page);
        page->cut = false;
      }
    }
    if (const std::string note = EncodingNote(page->encoding); !note.empty())
      announcer.Notice(note);
    doc.Doc() = ReadableText(std::move(*page), reading.charset);
  }
  SimplifyHtml(doc, readable ? PageLetters::kReadable : PageLetters::kAsFetched);
  // Only a page in parts has a contents list.
  if (cut == TextCut::kToLimit && modes.article) doc.ReplaceText(kContentsMark, "");
  Status dumped = doc.DumpProcessedDoc(WorkFolder);
  // The cut may fall inside a tag or an entity; the dump keeps the whole page.
  if (cut == TextCut::kToLimit && doc.Doc().size() > kMaxTextDocument) {
    doc.Doc().resize(kMaxTextDocument);
    doc.Doc().shrink_to_fit();  // the memory of the whole page goes back before delivery
  }
  return dumped;
}

}  // namespace lumaret

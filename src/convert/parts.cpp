// Positions here are 0-based offsets into the page; a cut at c ends a part before page[c]. The
// split is one pass: each window from a part's start to its size limit is scanned once for the
// last place to cut, and once more up to the cut when the cut is forced, to learn the state there.
// Tag names compare through the shared case folding.
#include "convert/parts.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/text8.h"

namespace lumaret {
namespace {

constexpr std::string_view kPreOpen = "<pre>";
constexpr std::string_view kPreClose = "</pre>";
constexpr std::string_view kRule = "<hr>";
// Inside these a part link would land in the element (an anchor in an anchor, a link in the
// title or a form field), so a cut inside them is taken only when there is no other.
constexpr std::array<std::string_view, 4> kKeepWhole = {"a", "title", "select", "textarea"};
// A character reference is at most this long ("&" and ";" included).
constexpr std::size_t kMaxReference = 32;

std::string Hex8(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xf];
  return text;
}

// FNV-1a: the same page of the same URL always gets the same id, in every run.
std::uint32_t Fingerprint(std::string_view url, std::string_view page) {
  std::uint32_t hash = 2166136261u;
  const auto add = [&hash](std::string_view text) {
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  };
  add(url);
  add("\n");
  add(page);
  return hash;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsReferenceCharacter(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '#'; }

// What the page is at a boundary, as the handheld would read it.
struct ScanState {
  bool inTag = false;
  char quote = 0;  // the quote of an attribute value being read, inside a tag
  bool afterEquals = false;
  bool inPre = false;
  bool inKeepWhole = false;
  std::size_t tagStart = 0;
};

// A tag has ended: the elements it opens or closes.
void EndTag(std::string_view page, std::size_t tagEnd, ScanState& state) {
  std::size_t at = state.tagStart + 1;
  const bool closing = at < tagEnd && page[at] == '/';
  if (closing) ++at;
  std::size_t end = at;
  while (end < tagEnd && IsLetter(page[end])) ++end;
  const std::string_view name = page.substr(at, end - at);
  if (EqualsFolded(name, "pre")) state.inPre = !closing;
  for (const std::string_view element : kKeepWhole) {
    if (EqualsFolded(name, element)) state.inKeepWhole = !closing;
  }
}

// Moves state past page[i].
void Step(std::string_view page, std::size_t i, ScanState& state) {
  const char c = page[i];
  if (!state.inTag) {
    if (c == '<' && i + 1 < page.size()) {
      const char next = page[i + 1];
      if (IsLetter(next) || next == '/' || next == '!' || next == '?') {
        state.inTag = true;
        state.tagStart = i;
        state.quote = 0;
        state.afterEquals = false;
      }
    }
    return;
  }
  if (state.quote != 0) {
    if (c == state.quote) state.quote = 0;
  } else if (c == '>') {
    state.inTag = false;
    EndTag(page, i, state);
  } else if (c == '=') {
    state.afterEquals = true;
  } else if ((c == '"' || c == '\'') && state.afterEquals) {
    state.quote = c;
    state.afterEquals = false;
  } else if (!IsSpace(c)) {
    state.afterEquals = false;
  }
}

// How good a cut at a boundary is; lower is better, kNone is no place to cut.
enum Tier { kBest, kInElement, kInPreLine, kNone };

Tier TierAt(std::string_view page, std::size_t c, const ScanState& state) {
  if (state.inTag) return kNone;
  const char before = page[c - 1];
  const char after = page[c];
  const bool lineEnd = before == '\r' || before == '\n';
  const bool boundary = lineEnd || before == ' ' || before == '>' || after == '<';
  if (state.inPre) {
    if (lineEnd) return state.inKeepWhole ? kInElement : kBest;
    return boundary ? kInPreLine : kNone;
  }
  if (!boundary) return kNone;
  return state.inKeepWhole ? kInElement : kBest;
}

// A cut at end, moved back so that it splits neither a UTF-8 sequence nor a character
// reference; never before start + 1.
std::size_t ForcedCut(std::string_view page, std::size_t start, std::size_t end) {
  std::size_t c = end;
  for (int i = 0; i < 3 && c > start + 1 && (static_cast<unsigned char>(page[c]) & 0xc0) == 0x80;
       ++i) {
    --c;
  }
  std::size_t amp = c;
  while (amp > start && c - amp < kMaxReference && IsReferenceCharacter(page[amp - 1])) --amp;
  if (amp > start + 1 && page[amp - 1] == '&') {
    std::size_t after = c;
    while (after < page.size() && after - amp < kMaxReference &&
           IsReferenceCharacter(page[after])) {
      ++after;
    }
    if (after < page.size() && page[after] == ';') c = amp - 1;
  }
  return c;
}

struct Cut {
  std::size_t at;
  ScanState state;
};

// The last good place to cut in (start, end], scanning from start in state. A tier counts when
// its last place lies in the upper half of the window; failing that, the last place of any
// tier; failing that, a forced cut.
Cut ChooseCut(std::string_view page, std::size_t start, std::size_t end, ScanState state) {
  const ScanState atStart = state;
  std::array<Cut, kNone> last{};
  std::array<bool, kNone> found{};
  for (std::size_t i = start; i < end; ++i) {
    Step(page, i, state);
    const Tier tier = TierAt(page, i + 1, state);
    if (tier == kNone) continue;
    last[tier] = {i + 1, state};
    found[tier] = true;
  }
  const std::size_t half = start + (end - start) / 2;
  for (int tier = kBest; tier < kNone; ++tier) {
    if (found[tier] && last[tier].at >= half) return last[tier];
  }
  const Cut* latest = nullptr;
  for (int tier = kBest; tier < kNone; ++tier) {
    if (found[tier] && (latest == nullptr || last[tier].at > latest->at)) latest = &last[tier];
  }
  if (latest != nullptr) return *latest;
  Cut forced{ForcedCut(page, start, end), atStart};
  for (std::size_t i = start; i < forced.at; ++i) Step(page, i, forced.state);
  return forced;
}

std::string Number(std::size_t n) { return std::to_string(n); }

std::size_t Digits(std::size_t n) { return Number(n).size(); }

std::string BackLinkText(std::string_view url, std::size_t number, std::size_t count) {
  return "<a href=\"" + std::string(url) + "\">&lt;&lt; part " + Number(number) + " of " +
         Number(count) + "</a>" + std::string(kRule);
}

std::string NextLinkText(std::string_view url, std::size_t number, std::size_t count) {
  return std::string(kRule) + "<a href=\"" + std::string(url) + "\">part " + Number(number) +
         " of " + Number(count) + " &gt;&gt;</a>";
}

}  // namespace

PartedPage::PartedPage(std::string page, std::string_view pageUrl, std::size_t limit)
    : m_page(std::move(page)), m_id(Hex8(Fingerprint(pageUrl, m_page))) {
  const std::string_view text = m_page;
  if (text.size() <= limit) {
    m_parts.push_back({0, text.size(), false, false});
    return;
  }
  // The links' lengths depend on how many digits the part numbers have: split for a guess and
  // split again while the count needs more digits than guessed.
  for (std::size_t digits = 1;; ++digits) {
    std::size_t largest = 9;
    for (std::size_t i = 1; i < digits; ++i) largest = largest * 10 + 9;
    const std::string sampleUrl = std::string(kPartUrlPrefix) + m_id + "/" + Number(largest);
    const std::size_t backMax = BackLinkText(sampleUrl, largest, largest).size() + kPreOpen.size();
    const std::size_t nextMax = NextLinkText(sampleUrl, largest, largest).size() + kPreClose.size();

    m_parts.clear();
    std::size_t start = 0;
    ScanState state;
    for (;;) {
      const std::size_t back = m_parts.empty() ? 0 : backMax;
      const bool startsInPre = state.inPre;
      if (text.size() - start + back <= limit) {
        m_parts.push_back({start, text.size(), startsInPre, false});
        break;
      }
      // A limit too small for the links still makes progress, one character at a time.
      const std::size_t room =
          std::min(limit > back + nextMax ? limit - back - nextMax : 1, text.size() - start - 1);
      if (room == 0) {
        m_parts.push_back({start, text.size(), startsInPre, false});
        break;
      }
      const Cut cut = ChooseCut(text, start, start + room, state);
      m_parts.push_back({start, cut.at, startsInPre, cut.state.inPre});
      start = cut.at;
      state = cut.state;
    }
    if (Digits(m_parts.size()) <= digits) return;
  }
}

std::string PartedPage::PartUrl(std::size_t number) const {
  return std::string(kPartUrlPrefix) + m_id + "/" + Number(number);
}

std::string_view PartedPage::Text(std::size_t number) const {
  const Bounds& bounds = m_parts.at(number - 1);
  return std::string_view(m_page).substr(bounds.begin, bounds.end - bounds.begin);
}

std::string PartedPage::BackLink(std::size_t number) const {
  if (number == 1) return {};
  std::string link = BackLinkText(PartUrl(number - 1), number, Count());
  if (m_parts[number - 1].startsInPre) link += kPreOpen;
  return link;
}

std::string PartedPage::NextLink(std::size_t number) const {
  if (number == Count()) return {};
  std::string link = m_parts[number - 1].endsInPre ? std::string(kPreClose) : std::string();
  link += NextLinkText(PartUrl(number + 1), number, Count());
  return link;
}

std::string PartedPage::Part(std::size_t number) const {
  const std::string back = BackLink(number);
  const std::string_view text = Text(number);
  const std::string next = NextLink(number);
  std::string part;
  part.reserve(back.size() + text.size() + next.size());
  part += back;
  part += text;
  part += next;
  return part;
}

}  // namespace lumaret

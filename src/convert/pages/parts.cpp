// Positions here are 0-based offsets into the page; a cut at c ends a part before page[c]. The
// split is one pass: each window from a part's start to its size limit is read once, token by
// token as the one HTML lexer gives them, for the last place to cut; a cut lies only outside the
// tokens of tags, comments and doctypes, so a part ends neither inside a tag nor inside an
// attribute value.
#include "convert/pages/parts.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/ascii.h"
#include "convert/text/html_lexer.h"

namespace lumaret {
namespace {

constexpr std::string_view kPreOpen = "<pre>";
constexpr std::string_view kPreClose = "</pre>";
constexpr std::string_view kRule = "<hr>";
// A link is never written inside an open anchor: the part closes it first.
constexpr std::string_view kAnchorClose = "</a>";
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

bool IsReferenceCharacter(char c) { return IsAsciiAlnum(Code(c)) || c == '#'; }

// What the page is at a boundary, as the handheld would read it.
struct ScanState {
  bool inPre = false;
  bool inKeepWhole = false;
  bool inAnchor = false;
  std::string_view rawText;  // the element whose raw text the boundary is in, for the lexer
};

// A tag has ended: the elements it opens or closes.
void AfterTag(const HtmlToken& tag, ScanState& state) {
  if (!tag.IsTag()) return;
  const bool opens = tag.kind == HtmlTokenKind::kStartTag;
  if (tag.IsTag("pre")) state.inPre = opens;
  if (tag.IsTag("a")) state.inAnchor = opens;
  for (const std::string_view element : kKeepWhole) {
    if (tag.IsTag(element)) state.inKeepWhole = opens;
  }
}

// How good a cut at a boundary is; lower is better, kNone is no place to cut.
enum Tier { kBest, kInElement, kInPreLine, kNone };

// The tier of a cut before page[c], c outside every tag.
Tier TierAt(std::string_view page, std::size_t c, const ScanState& state) {
  const char before = page[c - 1];
  const char after = c < page.size() ? page[c] : '<';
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
  std::size_t leftOut = 0;  // when the part's start is a tag longer than its room: its length
};

// The last good place to cut in (start, end], read from start in state. A tier counts when its
// last place lies in the upper half of the window; failing that, the last place of any tier;
// failing that, a forced cut. A tag longer than room ends the part before it, or, at the start,
// is left out.
Cut ChooseCut(std::string_view page, std::size_t start, std::size_t end, std::size_t room,
              ScanState state) {
  std::array<Cut, kNone> last{};
  std::array<bool, kNone> found{};
  const auto consider = [&](std::size_t c, const ScanState& at) {
    if (c <= start || c > end) return;
    const Tier tier = TierAt(page, c, at);
    if (tier == kNone) return;
    last[tier] = {c, at};
    found[tier] = true;
  };
  ScanState forcedState = state;
  HtmlLexer lexer(page);
  lexer.Resume(start, state.rawText);
  HtmlToken token;
  while (lexer.Next(token) && token.begin <= end) {
    ScanState at = state;
    at.rawText = token.kind == HtmlTokenKind::kRawText ? token.name : std::string_view();
    consider(token.begin, at);
    if (token.begin == end) break;
    if (token.kind == HtmlTokenKind::kText || token.kind == HtmlTokenKind::kRawText) {
      const std::size_t stop = std::min(token.end, end);
      for (std::size_t c = std::max(token.begin, start) + 1; c <= stop; ++c) consider(c, at);
      forcedState = at;
      continue;
    }
    if (token.end > end) {
      if (token.end - token.begin <= room) break;
      if (token.begin == start) return {start, at, token.end - token.begin};
      return {token.begin, at};
    }
    AfterTag(token, state);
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
  return {ForcedCut(page, start, end), forcedState};
}

std::string Number(std::size_t n) { return std::to_string(n); }

std::size_t Digits(std::size_t n) { return Number(n).size(); }

// What stands in a part for the tags left out of it.
std::string LeftOutNote(std::size_t tags, std::size_t characters) {
  if (tags == 1) return "[a tag of " + Number(characters) + " characters was left out]";
  return "[" + Number(tags) + " tags of " + Number(characters) + " characters were left out]";
}

std::string BackLinkText(std::string_view url, std::size_t number, std::size_t count) {
  return "<a href=\"" + std::string(url) + "\">&lt;&lt; part " + Number(number) + " of " +
         Number(count) + "</a>" + std::string(kRule);
}

std::string NextLinkText(std::string_view url, std::size_t number, std::size_t count) {
  return std::string(kRule) + "<a href=\"" + std::string(url) + "\">part " + Number(number) +
         " of " + Number(count) + " &gt;&gt;</a>";
}

// A contents list takes at most this share of the first part: it comes before the story's first
// sentence. Each line names one part's headings in at most kContentsLine characters.
constexpr std::size_t kContentsShare = 10;
constexpr std::size_t kContentsLine = 100;
constexpr std::string_view kContentsTitle = "<b>Contents</b><br>";

// The h2 and h3 headings of page from at on, their text without tags.
template <class Heading>
std::vector<Heading> HeadingsAfter(std::string_view page, std::size_t at) {
  std::vector<Heading> headings;
  for (std::size_t open = page.find("<h", at); open != std::string_view::npos;
       open = page.find("<h", open + 2)) {
    if (open + 4 > page.size() || (page[open + 2] != '2' && page[open + 2] != '3') ||
        page[open + 3] != '>')
      continue;
    const std::string close = "</h" + std::string(1, page[open + 2]) + ">";
    const std::size_t end = page.find(close, open);
    if (end == std::string_view::npos) break;
    // Its text before a link: a link in a heading is an aside ("History [edit]").
    std::string text;
    const std::string_view inner = page.substr(open + 4, end - open - 4);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '<') {
        const std::size_t tagEnd = inner.find('>', i);
        const std::string_view tag = inner.substr(i, tagEnd - i);
        if (tag.starts_with("<a ") || tag == "<a" || tagEnd == std::string_view::npos) break;
        i = tagEnd;
        continue;
      }
      text += IsSpace(Code(inner[i])) ? ' ' : inner[i];
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '[' || text.back() == '('))
      text.pop_back();
    const std::size_t first = text.find_first_not_of(' ');
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return IsAsciiAlnum(Code(c)) || (Code(c) & 0x80); }))
      headings.push_back({open, text.substr(first), page[open + 2] == '3'});
    open = end;
  }
  return headings;
}

// The first <title> element of page as it stands, start tag to end tag; empty when there is none
// or it is longer than most.
std::string TitleElement(std::string_view page, std::size_t most) {
  HtmlLexer lexer(page);
  for (HtmlToken token; lexer.Next(token);) {
    if (token.kind != HtmlTokenKind::kStartTag || !token.IsTag("title")) continue;
    HtmlToken end;
    while (lexer.Next(end) && !(end.kind == HtmlTokenKind::kEndTag && end.IsTag("title"))) {
    }
    if (end.kind != HtmlTokenKind::kEndTag || end.end - token.begin > most) return {};
    return std::string(page.substr(token.begin, end.end - token.begin));
  }
  return {};
}

}  // namespace

PartedPage::PartedPage(std::string page, std::string_view pageUrl, std::size_t limit)
    : m_page(std::move(page)), m_id(Hex8(Fingerprint(pageUrl, m_page))) {
  const std::string_view text = m_page;
  m_contentsAt = text.find(kContentsMark);
  if (text.size() <= limit) {
    m_parts.push_back({0, text.size()});
    return;
  }
  m_title = TitleElement(text, kMaxTitle);
  if (m_contentsAt != std::string::npos) {
    m_headings = HeadingsAfter<Heading>(text, m_contentsAt + kContentsMark.size());
    m_contentsRoom = limit / kContentsShare;
  }
  // The links' lengths depend on how many digits the part numbers have: split for a guess and
  // split again while the count needs more digits than guessed.
  for (std::size_t digits = 1;; ++digits) {
    std::size_t largest = 9;
    for (std::size_t i = 1; i < digits; ++i) largest = largest * 10 + 9;
    const std::string sampleUrl = std::string(kPartUrlPrefix) + m_id + "/" + Number(largest);
    const std::size_t backMax = BackLinkText(sampleUrl, largest, largest).size() + kPreOpen.size();
    const std::size_t nextMax =
        NextLinkText(sampleUrl, largest, largest).size() + kPreClose.size() + kAnchorClose.size();
    const std::size_t noteMax = LeftOutNote(text.size(), text.size()).size();
    const std::size_t contentsMax = m_headings.empty() ? 0 : m_contentsRoom;

    m_parts.clear();
    Bounds part{0, 0};
    ScanState state;
    for (;;) {
      const std::size_t start = part.begin;
      const std::size_t back = (m_parts.empty() ? contentsMax : backMax + m_title.size()) +
                               (part.leftOutTags > 0 ? noteMax : 0);
      part.startsInPre = state.inPre;
      if (text.size() - start + back <= limit) {
        part.end = text.size();
        m_parts.push_back(part);
        break;
      }
      // A limit too small for the links still makes progress, one character at a time.
      const std::size_t room =
          std::min(limit > back + nextMax ? limit - back - nextMax : 1, text.size() - start - 1);
      if (room == 0) {
        part.end = text.size();
        m_parts.push_back(part);
        break;
      }
      const Cut cut = ChooseCut(text, start, start + room, room, state);
      if (cut.leftOut > 0) {
        part.begin += cut.leftOut;
        part.leftOutCharacters += cut.leftOut;
        ++part.leftOutTags;
        continue;
      }
      part.end = cut.at;
      part.endsInPre = cut.state.inPre;
      part.endsInAnchor = cut.state.inAnchor;
      m_parts.push_back(part);
      part = Bounds{cut.at, cut.at};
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
  const Bounds& bounds = m_parts[number - 1];
  std::string note;
  if (bounds.leftOutTags > 0) note = LeftOutNote(bounds.leftOutTags, bounds.leftOutCharacters);
  if (number == 1) return note;
  std::string link = BackLinkText(PartUrl(number - 1), number - 1, Count());
  if (bounds.startsInPre) link += kPreOpen;
  return link + note;
}

std::string PartedPage::NextLink(std::size_t number) const {
  if (number == Count()) return {};
  const Bounds& bounds = m_parts[number - 1];
  std::string link = bounds.endsInAnchor ? std::string(kAnchorClose) : std::string();
  if (bounds.endsInPre) link += kPreClose;
  link += NextLinkText(PartUrl(number + 1), number + 1, Count());
  return link;
}

std::string PartedPage::Contents() const {
  // The headings of each part after the first, its h2s (its h3s when it has none).
  std::vector<std::string> lines(m_parts.size());
  std::vector<bool> major(m_parts.size(), false);
  auto part = m_parts.begin();
  for (const Heading& heading : m_headings) {
    while (part != m_parts.end() && heading.at >= part->end) ++part;
    if (part == m_parts.end()) break;
    const auto n = static_cast<std::size_t>(part - m_parts.begin());
    if (n == 0 || (heading.sub && major[n])) continue;
    if (!heading.sub && !major[n]) {
      major[n] = true;
      lines[n].clear();
    }
    if (!lines[n].empty()) lines[n] += "; ";
    lines[n] += heading.text;
  }
  std::string list(kContentsTitle);
  for (std::size_t n = 1; n < lines.size(); ++n) {
    std::string& text = lines[n];
    if (text.empty()) continue;
    if (text.size() > kContentsLine) {
      const std::size_t blank = text.rfind(' ', kContentsLine - 3);
      text.resize(blank == std::string::npos ? 0 : blank);
      text += "...";
    }
    const std::string line =
        "<a href=\"" + PartUrl(n + 1) + "\">" + Number(n + 1) + ": " + text + "</a><br>";
    if (list.size() + line.size() > m_contentsRoom) break;
    list += line;
  }
  return list.size() == kContentsTitle.size() ? std::string() : list;
}

std::string PartedPage::Part(std::size_t number) const {
  const std::string back = BackLink(number);
  std::string_view text = Text(number);
  const std::string next = NextLink(number);
  std::string part;
  part.reserve(m_title.size() + back.size() + text.size() + next.size());
  if (number > 1) part += m_title;
  part += back;
  const Bounds& bounds = m_parts[number - 1];
  if (m_contentsAt >= bounds.begin && m_contentsAt < bounds.end) {
    const std::size_t at = m_contentsAt - bounds.begin;
    part.append(text.substr(0, at));
    if (number == 1 && Count() > 1) part += Contents();
    text.remove_prefix(std::min(text.size(), at + kContentsMark.size()));
  }
  part += text;
  part += next;
  return part;
}

}  // namespace lumaret

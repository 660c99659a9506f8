// The parser's input (ParserInput), made in one pass of the lexer: the page's tags with marks in
// place of long texts and attribute values, which wait beside it until the tree takes them back
// (HtmlTree). The parser reads one character at a time, so most of its work was the page's text
// and indentation; carrying the long texts spares it most of that (make bench).
#include "convert/tree/parser_input.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/text8.h"
#include "convert/text/char_refs.h"
#include "convert/text/html_lexer.h"
#include "convert/text/icu_support.h"

namespace lumaret {
namespace {

// A carried text's mark: U+E000, then the text's index in two characters of U+E100..U+E8FF.
// Nothing is carried from a page that holds a character of that range itself.
constexpr std::string_view kMarkStart = "\xEE\x80\x80";
constexpr char32_t kFirstDigit = 0xE100;
constexpr std::size_t kDigits = 0x800;
constexpr std::size_t kMarkBytes = 9;
// Shorter texts stay in the markup: their marks would be no shorter.
constexpr std::size_t kShortestCarried = kMarkBytes + 1;
// The one value the parser reads itself, an input's type "hidden", is never carried.
static_assert(std::string_view("hidden").size() < kShortestCarried);

void AppendMark(std::size_t index, std::string& out) {
  out += kMarkStart;
  AppendUtf8(kFirstDigit + static_cast<char32_t>(index / kDigits), out);
  AppendUtf8(kFirstDigit + static_cast<char32_t>(index % kDigits), out);
}

// The index a mark at text[at] names; kDigits * kDigits when what stands there is no mark.
std::size_t MarkedIndex(std::string_view text, std::size_t at) {
  constexpr std::size_t kNone = kDigits * kDigits;
  if (at + kMarkBytes > text.size()) return kNone;
  std::size_t index = 0;
  for (std::size_t digit = at + kMarkStart.size(); digit < at + kMarkBytes; digit += 3) {
    const auto b0 = static_cast<unsigned char>(text[digit]);
    const auto b1 = static_cast<unsigned char>(text[digit + 1]);
    const auto b2 = static_cast<unsigned char>(text[digit + 2]);
    if (b0 != 0xEE || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return kNone;
    const char32_t c = 0xE000 | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if (c < kFirstDigit || c >= kFirstDigit + kDigits) return kNone;
    index = index * kDigits + (c - kFirstDigit);
  }
  return index;
}

bool HoldsMarkCharacters(std::string_view page) {
  for (std::size_t at = page.find('\xEE'); at != std::string_view::npos;
       at = page.find('\xEE', at + 1)) {
    const auto next = at + 1 < page.size() ? static_cast<unsigned char>(page[at + 1]) : 0;
    if (next >= 0x80 && next <= 0xA3) return true;  // U+E000..U+E8FF
  }
  for (std::size_t at = page.find("&#"); at != std::string_view::npos;
       at = page.find("&#", at + 2)) {
    const char32_t c = ReferenceAt(page, at, ReferencePlace::kText).first;
    if (c >= 0xE000 && c <= 0xE8FF) return true;
  }
  return false;
}

// True when the parser would read text as it stands: valid UTF-8 without the characters it
// drops or replaces (NUL, most control characters, the noncharacters).
bool ParserKeepsCharacters(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || c == 0 || (c < 0x20 && !IsSpace(static_cast<char32_t>(c))) ||
        (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
      return false;
  }
  return true;
}

// The parser compares each attribute of a tag with every one before it, so a tag of 200,000 takes
// a minute. No handheld uses more than a few; the rest are dropped.
constexpr std::size_t kMaxAttributes = 256;

// After "<!--" the standard reads a script's content by other rules, under which a "<script" tag
// makes the next "</script>" close only that tag. The lexer ends the content at the first
// "</script>", which is right unless such a tag follows a "<!--".
bool ScriptMayRunOn(std::string_view content) {
  const std::size_t escape = content.find("<!--");
  if (escape == std::string_view::npos) return false;
  for (std::size_t at = content.find('<', escape); at != std::string_view::npos;
       at = content.find('<', at + 1)) {
    const std::size_t after = at + 7;
    if (after < content.size() && EqualsFolded(content.substr(at + 1, 6), "script") &&
        (IsSpace(content[after]) || content[after] == '/' || content[after] == '>'))
      return true;
  }
  return false;
}

// Line ends as the parser reads them: CR LF and a lone CR are one line feed.
std::string WithLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

}  // namespace

// Appends page bytes as they stand, but for a numeric reference of more digits than any code
// point needs: the parser reads its value into 32 bits, which may overflow into a byte that is no
// UTF-8, so it goes as "&#xFFFD;", what the standard makes of any reference past the last code
// point.
void AppendForParser(std::string_view bytes, std::string& out) {
  constexpr std::size_t kMostHexDigits = 6;      // 10FFFF
  constexpr std::size_t kMostDecimalDigits = 7;  // 1114111
  std::size_t copied = 0;
  std::size_t at = bytes.find("&#");
  while (at != std::string_view::npos) {
    std::size_t i = at + 2;
    const bool hex = i < bytes.size() && (bytes[i] == 'x' || bytes[i] == 'X');
    if (hex) ++i;
    while (i < bytes.size() && bytes[i] == '0') ++i;
    const std::size_t digits = i;
    while (i < bytes.size() && (hex ? IsHexDigit(Code(bytes[i])) : IsDigit(Code(bytes[i])))) ++i;
    if (i - digits > (hex ? kMostHexDigits : kMostDecimalDigits)) {
      if (i < bytes.size() && bytes[i] == ';') ++i;
      out.append(bytes.substr(copied, at - copied)).append("&#xFFFD;");
      copied = i;
    }
    at = bytes.find("&#", std::max(i, at + 2));
  }
  out.append(bytes.substr(copied));
}

// Writes ParserInput. Where the lexer and the parser could disagree on where content ends, the
// rest of the page goes as it is: after a script whose content may run on (ScriptMayRunOn) and
// after a plaintext tag; the content of xmp, noembed, noframes and iframe, text to the parser, is
// read as text here too. Inside svg and math, where script and style are markup and text is
// read by other rules, everything stays as written.
class ParserInputWriter {
 public:
  ParserInputWriter(std::string_view page, std::span<const AttributeNames> readers,
                    ParserInput& input)
      : m_page(page),
        m_readers(readers),
        m_input(input),
        m_out(input.m_markup),
        m_carrying(!HoldsMarkCharacters(page)) {
    m_out.reserve(page.size() / 2);
  }

  void Write() {
    HtmlLexer lexer(m_page);
    HtmlToken token;
    std::size_t openings = 0;
    std::size_t closings = 0;
    std::size_t comments = 0;  // bogus ones too: "<?>" costs the parser a node as a tag does
    bool asWritten = false;    // the rest of the page, which goes as it is; its tags still count
    while (lexer.Next(token)) {
      if (token.kind == HtmlTokenKind::kStartTag) ++openings;
      if (token.kind == HtmlTokenKind::kEndTag) ++closings;
      if (token.kind == HtmlTokenKind::kComment) ++comments;
      if (!asWritten && !Take(lexer, token)) {
        AppendForParser(m_page.substr(token.end), m_out);
        asWritten = true;
      }
    }
    m_input.m_unclosedTags = openings > closings ? openings - closings : 0;
    m_input.m_startTags = openings + comments;
  }

 private:
  // False when the rest of the page goes as it is.
  bool Take(HtmlLexer& lexer, const HtmlToken& token) {
    const std::string_view bytes = m_page.substr(token.begin, token.end - token.begin);
    if (token.kind != HtmlTokenKind::kRawText) m_structuredNext = IsStructuredData(token);
    switch (token.kind) {
      case HtmlTokenKind::kText:
        Text(bytes);
        return true;
      case HtmlTokenKind::kRawText: {
        const bool script = EqualsFolded(token.name, "script");
        if (script && std::exchange(m_structuredNext, false) && m_foreign == 0)
          KeepStructured(bytes);
        if (script && ScriptMayRunOn(bytes)) {
          AppendForParser(bytes, m_out);
          return false;
        }
        // Content the page ends inside is left to the parser.
        if (!(script || EqualsFolded(token.name, "style")) || m_foreign > 0 ||
            token.end == m_page.size())
          AppendForParser(bytes, m_out);
        return true;
      }
      case HtmlTokenKind::kComment:
        // Empty, a comment still ends a run of text where the parser would end it.
        AppendForParser(m_foreign > 0 || !token.closed ? bytes : "<!---->", m_out);
        return true;
      case HtmlTokenKind::kDoctype:
        AppendForParser(bytes, m_out);
        return true;
      case HtmlTokenKind::kEndTag:
        AsWritten(token);
        if ((token.IsTag("pre") || token.IsTag("listing")) && m_pre > 0) --m_pre;
        if (m_foreign > 0 && (token.IsTag("svg") || token.IsTag("math"))) --m_foreign;
        return true;
      case HtmlTokenKind::kStartTag:
        break;
    }
    if (m_foreign == 0 && token.closed) {
      StartTag(token);
    } else {
      AsWritten(token);
    }
    if (token.IsTag("plaintext")) return false;
    if (std::ranges::any_of(kParsedAsTextElements,
                            [&](std::string_view name) { return token.IsTag(name); }))
      lexer.Resume(token.end, token.name);
    if (token.closed && (token.IsTag("pre") || token.IsTag("listing"))) ++m_pre;
    if (m_pre > 0 && MayKeepPreOpen(token)) m_blanksAsWritten = true;
    if (!token.selfClosing && (token.IsTag("svg") || token.IsTag("math"))) ++m_foreign;
    return true;
  }

  static bool IsStructuredData(const HtmlToken& token) {
    if (token.kind != HtmlTokenKind::kStartTag || !token.closed || !token.IsTag("script"))
      return false;
    const HtmlAttribute* type = token.Attribute("type");
    return type != nullptr && EqualsFolded(type->Decoded(), "application/ld+json");
  }

  void KeepStructured(std::string_view content) {
    std::size_t kept = 0;
    for (const std::string& data : m_input.m_structuredData) kept += data.size();
    if (kept + content.size() <= kMaxStructuredData) m_input.m_structuredData.emplace_back(content);
  }

  // Inside one of these, an end tag of pre may be ignored, so that what follows is still
  // preformatted: from then on every blank stays.
  static bool MayKeepPreOpen(const HtmlToken& token) {
    static constexpr std::array<std::string_view, 13> kBounds = {
        "applet", "caption",  "html",   "table", "td",   "th",      "marquee",
        "object", "template", "select", "svg",   "math", "frameset"};
    return std::ranges::any_of(kBounds, [&](std::string_view name) { return token.IsTag(name); });
  }

  // The parser compares the attributes of the formatting elements it keeps open, to close the
  // earliest of three alike; never those of a link, of which it keeps one.
  static bool ComparedByParser(const HtmlToken& token) {
    static constexpr std::array<std::string_view, 13> kFormatting = {
        "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"};
    return std::ranges::any_of(kFormatting,
                               [&](std::string_view name) { return token.IsTag(name); });
  }

  // A tag as written, less its attributes past kMaxAttributes.
  void AsWritten(const HtmlToken& token) {
    const std::vector<HtmlAttribute>& attributes = *token.attributes;
    if (attributes.size() <= kMaxAttributes) {
      AppendForParser(m_page.substr(token.begin, token.end - token.begin), m_out);
      return;
    }
    const std::size_t end = attributes[kMaxAttributes - 1].end;
    AppendForParser(m_page.substr(token.begin, end - token.begin), m_out);
    if (token.closed) m_out.append(token.selfClosing ? "/>" : ">");
  }

  // A start tag as written, less the attributes no user of the tree reads and those past
  // kMaxAttributes.
  void StartTag(const HtmlToken& token) {
    const std::size_t nameEnd =
        static_cast<std::size_t>(token.name.data() - m_page.data()) + token.name.size();
    m_out.append(m_page.substr(token.begin, nameEnd - token.begin));
    const bool compared = ComparedByParser(token);
    std::size_t written = 0;
    for (const HtmlAttribute& attribute : *token.attributes) {
      if (!ReadAttribute(attribute.name, m_readers) || ++written > kMaxAttributes) continue;
      m_out += ' ';
      const std::size_t index = Carry(attribute.value, ReferencePlace::kAttribute, compared);
      if (index == kNotCarried) {
        AppendForParser(m_page.substr(attribute.begin, attribute.end - attribute.begin), m_out);
        continue;
      }
      m_out.append(attribute.name).append("=\"");
      AppendMark(index, m_out);
      m_out += '"';
    }
    m_out.append(token.selfClosing ? "/>" : ">");
  }

  // The parser's tree depends on whether a character is a blank, not on how many blanks a run
  // has: a run keeps its first. The text between the first and the last other character is
  // carried when it is long.
  void Text(std::string_view text) {
    if (m_foreign > 0) {
      AppendForParser(text, m_out);
      return;
    }
    std::size_t first = 0;
    while (first < text.size() && IsSpace(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && IsSpace(text[last - 1])) --last;
    Blanks(text.substr(0, first));
    if (first < last) {
      const std::string_view words = text.substr(first, last - first);
      const std::size_t index = Carry(words, ReferencePlace::kText);
      if (index == kNotCarried) {
        AppendForParser(words, m_out);
      } else {
        AppendMark(index, m_out);
      }
    }
    Blanks(text.substr(last));
  }

  void Blanks(std::string_view blanks) {
    if (blanks.empty()) return;
    if (m_pre > 0 || m_blanksAsWritten) {
      m_out.append(blanks);
    } else {
      m_out += blanks.front();
    }
  }

  static constexpr std::size_t kNotCarried = kDigits * kDigits;

  // The index of written (decoded as the parser decodes it in place) among the carried texts, or
  // kNotCarried when it stays in the markup. Where the parser compares values (shared says so),
  // one that two tags share has one index.
  std::size_t Carry(std::string_view written, ReferencePlace place, bool shared = false) {
    if (!m_carrying || written.size() < kShortestCarried ||
        m_input.m_carriedEnds.size() + 1 >= kNotCarried || !ParserKeepsCharacters(written))
      return kNotCarried;
    std::string& carried = m_input.m_carried;
    const std::size_t start = carried.size();
    const bool whole = written.find('\r') == std::string_view::npos
                           ? AppendDecoded(written, place, carried)
                           : AppendDecoded(WithLineFeeds(written), place, carried);
    // A reference that stands for a blank at either end would change how the parser reads it.
    if (!whole || carried.size() == start ||
        (place == ReferencePlace::kText && (IsSpace(carried[start]) || IsSpace(carried.back())))) {
      carried.resize(start);
      return kNotCarried;
    }
    if (shared) {
      const auto [known, added] =
          m_values.try_emplace(carried.substr(start), m_input.m_carriedEnds.size());
      if (!added) {
        carried.resize(start);
        return known->second;
      }
    }
    m_input.m_carriedEnds.push_back(carried.size());
    return m_input.m_carriedEnds.size() - 1;
  }

  std::string_view m_page;
  std::span<const AttributeNames> m_readers;
  ParserInput& m_input;
  std::string& m_out;
  const bool m_carrying;
  int m_foreign = 0;  // open svg and math elements
  int m_pre = 0;      // open pre and listing elements, as their tags count them
  bool m_blanksAsWritten = false;
  bool m_structuredNext = false;  // the last token opened a script of structured data
  std::unordered_map<std::string, std::size_t> m_values;
};

bool ReadAttribute(std::string_view name, std::span<const AttributeNames> readers) {
  static constexpr std::array<std::string_view, 4> kOwn = {"hidden", "aria-hidden", "style",
                                                           "alttext"};
  const auto folded = [&](std::string_view read) { return EqualsFolded(name, read); };
  return std::ranges::any_of(kOwn, folded) ||
         std::ranges::any_of(
             readers, [&](AttributeNames names) { return std::ranges::any_of(names, folded); });
}

ParserInput::ParserInput(std::string_view utf8, std::span<const AttributeNames> readers) {
  ParserInputWriter(utf8, readers, *this).Write();
}

bool ParserInput::Marked(std::string_view text) {
  return text.find(kMarkStart) != std::string_view::npos;
}

void ParserInput::AppendTakenBack(std::string_view marked, std::string& out) const {
  std::size_t copied = 0;
  for (std::size_t at = marked.find(kMarkStart); at != std::string_view::npos;
       at = marked.find(kMarkStart, at + 1)) {
    const std::size_t index = MarkedIndex(marked, at);
    if (index >= m_carriedEnds.size()) continue;
    const std::size_t begin = index == 0 ? 0 : m_carriedEnds[index - 1];
    out.append(marked.substr(copied, at - copied))
        .append(std::string_view(m_carried).substr(begin, m_carriedEnds[index] - begin));
    copied = at + kMarkBytes;
    at = copied - 1;
  }
  out.append(marked.substr(copied));
}

}  // namespace lumaret

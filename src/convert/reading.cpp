// Conventions of this file:
// - A UTF-8 page is read as it is; any other is decoded once by an ICU converter into UTF-8.
//   Then the page is read left to right once and the bytes for the handheld are built in one
//   string. Nothing is spliced.
// - Raw ASCII of the page is markup and is copied as it is. What decoding a reference or
//   spelling a character makes is content: it passes through Escape, so it never becomes markup.
// - A small reader of tags follows the page only far enough to know whether a character stands
//   in an attribute value, which quote ends it, and whether the attribute is a link.
// - Characters the charset lacks are collected into runs and spelled a run at a time, so that a
//   transliterator sees whole words; spellings are remembered for the next time.
#include "convert/reading.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/text8.h"
#include "convert/char_refs.h"

namespace lumaret {
namespace {

// A meta declaration counts when it starts within this many bytes of the page.
constexpr std::size_t kMetaScanBytes = 1024;
// No usable encoding label is longer; anything longer is refused before ICU sees it.
constexpr std::size_t kLongestLabel = 40;
// Runs of characters to spell are cut at this many code units, and the remembered spellings are
// forgotten past this many, so that neither grows with the page.
constexpr std::size_t kLongestRun = 64;
constexpr std::size_t kRememberedRuns = 1 << 14;

constexpr std::string_view kFallbackEncoding = "windows-1252";
constexpr char32_t kNoBreakSpace = 0xA0;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---- Finding the encoding --------------------------------------------------------------------

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(const char* name) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &error));
  if (U_FAILURE(error)) converter.reset();
  return converter;
}

bool IsLabelCharacter(char c) {
  return IsAsciiLetter(static_cast<unsigned char>(c)) || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':' || c == '+';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '"' || text.front() == '\''))
    text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '"' || text.back() == '\''))
    text.remove_suffix(1);
  return text;
}

PageEncoding ByteOrderMark(std::string_view page) {
  if (page.starts_with("\xEF\xBB\xBF")) return {"UTF-8", 3};
  if (page.starts_with("\xFE\xFF")) return {"UTF-16BE", 2};
  if (page.starts_with("\xFF\xFE")) return {"UTF-16LE", 2};
  return {};
}

bool IsUtf16(std::string_view name) { return name.starts_with("UTF-16"); }

// One attribute of a tag as the meta scan reads it: its name folded, its value as written.
struct Attribute {
  std::string name;
  std::string_view value;
};

// Reads the attributes from page[at] up to the tag's ">" (or the end); at moves past them.
std::vector<Attribute> ReadAttributes(std::string_view page, std::size_t& at) {
  std::vector<Attribute> attributes;
  while (at < page.size() && page[at] != '>') {
    if (IsBlank(page[at]) || page[at] == '/') {
      ++at;
      continue;
    }
    Attribute attribute;
    while (at < page.size() && !IsBlank(page[at]) && page[at] != '=' && page[at] != '>' &&
           page[at] != '/') {
      attribute.name += static_cast<char>(FoldCase(static_cast<unsigned char>(page[at++])));
    }
    while (at < page.size() && IsBlank(page[at])) ++at;
    if (at < page.size() && page[at] == '=') {
      ++at;
      while (at < page.size() && IsBlank(page[at])) ++at;
      std::size_t start = at;
      if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
        const char quote = page[at++];
        start = at;
        while (at < page.size() && page[at] != quote) ++at;
        attribute.value = page.substr(start, at - start);
        if (at < page.size()) ++at;
      } else {
        while (at < page.size() && !IsBlank(page[at]) && page[at] != '>') ++at;
        attribute.value = page.substr(start, at - start);
      }
    }
    if (attribute.name.empty()) {
      ++at;  // a stray "=" or quote
      continue;
    }
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

// The label after "charset=" in a content attribute such as "text/html; charset=utf-8".
std::string_view ContentCharset(std::string_view content) {
  for (std::size_t i = 0; i + 7 <= content.size(); ++i) {
    if (!EqualsFolded(content.substr(i, 7), "charset")) continue;
    std::size_t at = i + 7;
    while (at < content.size() && IsBlank(content[at])) ++at;
    if (at == content.size() || content[at] != '=') continue;
    ++at;
    while (at < content.size() && IsBlank(content[at])) ++at;
    std::size_t end = at;
    while (end < content.size() && content[end] != ';' && !IsBlank(content[end])) ++end;
    return content.substr(at, end - at);
  }
  return {};
}

// The first usable meta declaration that starts within the first kMetaScanBytes bytes.
std::string MetaEncoding(std::string_view page) {
  // A declaration that starts in time ends soon after; nothing past this is read, however the
  // tags and quotes fall.
  page = page.substr(0, std::min(page.size(), 4 * kMetaScanBytes));
  std::size_t at = 0;
  while (at < std::min(page.size(), kMetaScanBytes)) {
    const std::size_t open = page.find('<', at);
    if (open == std::string_view::npos || open >= kMetaScanBytes) break;
    if (page.substr(open, 4) == "<!--") {
      const std::size_t close = page.find("-->", open + 4);
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    at = open + 1;
    if (page.size() - open < 6 || !EqualsFolded(page.substr(open, 5), "<meta") ||
        !(IsBlank(page[open + 5]) || page[open + 5] == '/'))
      continue;
    at = open + 5;
    const std::vector<Attribute> attributes = ReadAttributes(page, at);
    std::string_view label;
    bool contentType = false;
    std::string_view content;
    for (const Attribute& attribute : attributes) {
      if (attribute.name == "charset" && label.empty()) label = attribute.value;
      if (attribute.name == "http-equiv")
        contentType = EqualsFolded(Trimmed(attribute.value), "content-type");
      if (attribute.name == "content") content = attribute.value;
    }
    if (label.empty() && contentType) label = ContentCharset(content);
    std::string name = UsableEncoding(label);
    // A declaration read as ASCII cannot be true of a UTF-16 page; browsers read such pages as
    // UTF-8.
    if (IsUtf16(name)) name = "UTF-8";
    if (!name.empty()) return name;
  }
  return {};
}

bool IsValidUtf8(std::string_view page) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
  const auto length = static_cast<std::int64_t>(page.size());
  std::int64_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// ---- Decoding --------------------------------------------------------------------------------

std::u16string Decode(std::string_view bytes, const std::string& encoding) {
  Converter converter = OpenConverter(encoding.c_str());
  if (!converter) converter = OpenConverter(kFallbackEncoding.data());
  if (!converter) return {};
  std::u16string text(bytes.size() + 16, u'\0');
  const char* source = bytes.data();
  const char* const sourceEnd = bytes.data() + bytes.size();
  std::size_t written = 0;
  for (;;) {
    UChar* const start = reinterpret_cast<UChar*>(text.data());
    UChar* target = start + written;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, start + text.size(), &source, sourceEnd, nullptr, true,
                   &error);
    written = static_cast<std::size_t>(target - start);
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
    text.resize(text.size() * 2);
  }
  text.resize(written);
  return text;
}

std::string ToUtf8(const std::u16string& text) {
  std::string utf8(text.size() * 3, '\0');
  std::int32_t written = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<std::int32_t>(utf8.size()), &written,
                     reinterpret_cast<const UChar*>(text.data()),
                     static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &error);
  utf8.resize(U_SUCCESS(error) ? static_cast<std::size_t>(written) : 0);
  return utf8;
}

// ---- Writing for the handheld -----------------------------------------------------------------

// Where a character of content stands.
struct Place {
  char quote = 0;     // the quote that ends the attribute value it stands in; 0 outside one
  bool link = false;  // in the value of href, src or action
};

// Follows the page's markup, one raw ASCII character at a time, far enough to give the Place.
class TagReader {
 public:
  // c is a raw ASCII character of the page, next the one after it (0 at the end).
  void Step(char32_t c, char32_t next) {
    const bool blank = IsBlank(static_cast<char>(c));
    switch (m_state) {
      case State::kText:
        if (c == '<' && (IsAsciiLetter(next) || next == '/' || next == '!' || next == '?'))
          m_state = State::kTagName;
        return;
      case State::kTagName:
        if (c == '>') {
          m_state = State::kText;
        } else if (blank) {
          Between(false);
        }
        return;
      case State::kBetween:
        // Between attributes, or after a name, where "=" starts its value.
        if (c == '>') {
          m_state = State::kText;
        } else if (c == '=' && m_afterName) {
          m_state = State::kBeforeValue;
        } else if (c == '/') {
          m_afterName = false;
        } else if (!blank) {
          m_name.clear();
          AddToName(c);
          m_state = State::kName;
        }
        return;
      case State::kName:
        if (c == '>') {
          m_state = State::kText;
        } else if (c == '=') {
          m_state = State::kBeforeValue;
        } else if (blank) {
          Between(true);
        } else {
          AddToName(c);
        }
        return;
      case State::kBeforeValue:
        if (c == '>') {
          m_state = State::kText;
        } else if (c == '"' || c == '\'') {
          m_quote = static_cast<char>(c);
          m_state = State::kQuoted;
        } else if (!blank) {
          m_state = State::kUnquoted;
        }
        return;
      case State::kQuoted:
        if (c == static_cast<char32_t>(m_quote)) Between(false);
        return;
      case State::kUnquoted:
        if (c == '>') {
          m_state = State::kText;
        } else if (blank) {
          Between(false);
        }
        return;
    }
  }

  bool InText() const { return m_state == State::kText; }
  // The quote that ends the attribute value being read, or 0.
  char OpenQuote() const { return m_state == State::kQuoted ? m_quote : '\0'; }

  Place Where() const {
    Place place;
    if (m_state == State::kQuoted) place.quote = m_quote;
    if (m_state == State::kQuoted || m_state == State::kUnquoted || m_state == State::kBeforeValue)
      place.link = m_name == "href" || m_name == "src" || m_name == "action";
    return place;
  }

 private:
  enum class State { kText, kTagName, kBetween, kName, kBeforeValue, kQuoted, kUnquoted };

  void Between(bool afterName) {
    m_state = State::kBetween;
    m_afterName = afterName;
  }

  void AddToName(char32_t c) {
    if (m_name.size() < 8) m_name += static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  }

  State m_state = State::kText;
  bool m_afterName = false;
  char m_quote = 0;
  std::string m_name;
};

// The Windows-1250 byte of each character that code page has, taken from ICU's converter; the
// C1 controls are left out, and so is everything that has a spelling of the system's own.
class Windows1250Bytes {
 public:
  Windows1250Bytes() {
    const Converter converter = OpenConverter("windows-1250");
    if (!converter) return;
    for (int byte = 0x80; byte <= 0xFF; ++byte) Add(converter.get(), byte);
  }

  // The byte, or 0 when the code page lacks c.
  std::uint8_t Of(char32_t c) const { return c < m_bytes.size() ? m_bytes[c] : 0; }

 private:
  void Add(UConverter* converter, int byte) {
    const char in = static_cast<char>(byte);
    UChar unit[2];
    UErrorCode error = U_ZERO_ERROR;
    if (ucnv_toUChars(converter, unit, 2, &in, 1, &error) != 1 || U_FAILURE(error)) return;
    const char32_t c = unit[0];
    if (c < 0xA0 || c == 0xFFFD || U16_IS_SURROGATE(c)) return;
    if (c >= m_bytes.size()) m_bytes.resize(c + 1, 0);
    m_bytes[c] = static_cast<std::uint8_t>(byte);
  }

  std::vector<std::uint8_t> m_bytes;
};

const Windows1250Bytes& Windows1250() {
  static const Windows1250Bytes bytes;
  return bytes;
}

// The transliterators, made on first use (making Any-Latin takes tens of milliseconds) and kept
// for the life of the process. Either may be missing when ICU lacks its data; then what it
// would have spelled becomes "?".
struct Transliterators {
  Transliterators() {
    UErrorCode error = U_ZERO_ERROR;
    anyLatin.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, error));
    if (U_FAILURE(error)) anyLatin.reset();
    error = U_ZERO_ERROR;
    latinAscii.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, error));
    if (U_FAILURE(error)) latinAscii.reset();
  }
  std::unique_ptr<icu::Transliterator> anyLatin;
  std::unique_ptr<icu::Transliterator> latinAscii;
};

Transliterators& TheTransliterators() {
  static Transliterators transliterators;
  return transliterators;
}

struct U16Hash {
  std::size_t operator()(const std::u16string& text) const {
    return std::hash<std::u16string_view>()(text);
  }
};

// What was spelled once is kept for the life of the process, one set per charset: a spelling
// depends on nothing else, and spelling an ideograph costs microseconds. Each map is emptied
// when it reaches kRememberedRuns entries.
struct Spellings {
  std::unordered_map<std::u16string, std::string, U16Hash> runs;
  std::unordered_map<char32_t, std::string> ideographs;
  std::unordered_map<char32_t, std::string> asciiForms;
};

Spellings& TheSpellings(HandheldCharset charset) {
  static std::array<Spellings, 2> spellings;
  return spellings[charset == HandheldCharset::kWindows1250 ? 0 : 1];
}

class HandheldWriter {
 public:
  HandheldWriter(HandheldCharset charset, std::string& out)
      : m_charset(charset), m_out(out), m_spellings(TheSpellings(charset)) {}

  // A raw ASCII character of the page: markup or plain text, copied as it is.
  void Markup(char c) {
    Flush();
    m_out += c;
  }

  // A span of raw ASCII characters.
  void Markup(std::string_view span) {
    Flush();
    m_out.append(span);
  }

  // A character of content, from the page or from a reference.
  void Character(char32_t c, Place place) {
    if (place.link && c >= 0x80) {
      Flush();
      PercentEncoded(c);
      return;
    }
    if (c < 0x80) {
      Flush();
      Escape(static_cast<char>(c), place.quote);
      return;
    }
    if (const std::optional<std::string_view> form = Direct(c)) {
      Flush();
      m_out += *form;
      return;
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_IDEOGRAPHIC)) {
      Ideograph(c, place.quote);
      return;
    }
    if (!m_run.empty() && (place.quote != m_runQuote || m_run.size() >= kLongestRun)) Flush();
    m_runQuote = place.quote;
    if (c > 0xFFFF) {
      m_run += static_cast<char16_t>(U16_LEAD(c));
      m_run += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      m_run += static_cast<char16_t>(c);
    }
  }

  void Finish() { Flush(); }

 private:
  void Escape(char c, char quote) {
    switch (c) {
      case '<':
        m_out += "&lt;";
        return;
      case '>':
        m_out += "&gt;";
        return;
      case '&':
        m_out += "&amp;";
        return;
      default:
        if (c == quote && c != 0) {
          m_out += c == '"' ? "&quot;" : "&#39;";
          return;
        }
        m_out += c;
    }
  }

  void PercentEncoded(char32_t c) {
    std::array<std::uint8_t, U8_MAX_LENGTH> bytes;
    std::int32_t length = 0;
    std::uint8_t* const out = bytes.data();
    U8_APPEND_UNSAFE(out, length, static_cast<UChar32>(c));
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::int32_t i = 0; i < length; ++i) {
      m_out += '%';
      m_out += kHex[bytes[static_cast<std::size_t>(i)] >> 4];
      m_out += kHex[bytes[static_cast<std::size_t>(i)] & 0xF];
    }
  }

  // The form of a character that needs no spelling: the system's own spellings, the no-break
  // space, a byte of the charset, or nothing for an invisible format character.
  std::optional<std::string_view> Direct(char32_t c) const {
    switch (c) {
      case 0x10D:
        return "cx";
      case 0x10C:
        return "Cx";
      case 0x161:
        return "sx";
      case 0x160:
        return "Sx";
      case 0x17E:
        return "zx";
      case 0x17D:
        return "Zx";
      case kNoBreakSpace:
        return m_charset == HandheldCharset::kWindows1250 ? "\xA0" : " ";
      default:
        break;
    }
    if (m_charset == HandheldCharset::kWindows1250) {
      if (const std::uint8_t byte = Windows1250().Of(c); byte != 0) return Byte(byte);
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
      return std::string_view();
    return std::nullopt;
  }

  static std::string_view Byte(std::uint8_t byte) {
    static const std::array<char, 256> kBytes = [] {
      std::array<char, 256> bytes{};
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
      return bytes;
    }();
    return std::string_view(&kBytes[byte], 1);
  }

  // Ideographs are spelled one at a time: their spellings need no context, and a text of them
  // has no spaces to cut it into words. Their syllables are kept apart by a space, as Any-Latin
  // writes them.
  void Ideograph(char32_t c, char quote) {
    Flush();
    auto known = m_spelledIdeographs.find(c);
    if (known == m_spelledIdeographs.end()) {
      if (m_spelledIdeographs.size() >= kRememberedRuns) m_spelledIdeographs.clear();
      std::u16string one;
      if (c > 0xFFFF) {
        one += static_cast<char16_t>(U16_LEAD(c));
        one += static_cast<char16_t>(U16_TRAIL(c));
      } else {
        one += static_cast<char16_t>(c);
      }
      known = m_spelledIdeographs.emplace(c, Spell(one)).first;
    }
    if (m_out.size() == m_afterIdeograph && !m_out.empty()) m_out += ' ';
    Append(known->second, quote);
    m_afterIdeograph = m_out.size();
  }

  void Append(const std::string& spelled, char quote) {
    for (char c : spelled) {
      if (static_cast<unsigned char>(c) < 0x80) {
        Escape(c, quote);
      } else {
        m_out += c;
      }
    }
  }

  void Flush() {
    if (m_run.empty()) return;
    auto known = m_spelled.find(m_run);
    if (known == m_spelled.end()) {
      if (m_spelled.size() >= kRememberedRuns) m_spelled.clear();
      known = m_spelled.emplace(m_run, Spell(m_run)).first;
    }
    Append(known->second, m_runQuote);
    m_run.clear();
  }

  // A run in Latin letters (Any-Latin), each letter that is still not direct in ASCII
  // (Latin-ASCII), then "?" for what is left. A combining mark that found no letter is dropped.
  std::string Spell(const std::u16string& run) {
    icu::UnicodeString text(false, reinterpret_cast<const UChar*>(run.data()),
                            static_cast<std::int32_t>(run.size()));
    icu::UnicodeString latin(text);
    if (TheTransliterators().anyLatin && !IsLatinAlready(latin))
      TheTransliterators().anyLatin->transliterate(latin);
    std::string spelled;
    for (std::int32_t i = 0; i < latin.length();) {
      const char32_t c = static_cast<char32_t>(latin.char32At(i));
      i += U16_LENGTH(c);
      AppendSpelled(c, spelled, true);
    }
    return spelled;
  }

  // Any-Latin leaves Latin letters and the characters of no script as they are.
  static bool IsLatinAlready(const icu::UnicodeString& text) {
    for (std::int32_t i = 0; i < text.length();) {
      const UChar32 c = text.char32At(i);
      i += U16_LENGTH(c);
      UErrorCode error = U_ZERO_ERROR;
      const UScriptCode script = uscript_getScript(c, &error);
      if (U_FAILURE(error) ||
          (script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED))
        return false;
    }
    return true;
  }

  void AppendSpelled(char32_t c, std::string& spelled, bool mayTransliterate) {
    if (c < 0x80) {
      spelled += static_cast<char>(c);
      return;
    }
    if (const std::optional<std::string_view> form = Direct(c)) {
      spelled += *form;
      return;
    }
    if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) return;
    if (!mayTransliterate || !TheTransliterators().latinAscii) {
      spelled += '?';
      return;
    }
    auto known = m_asciiForms.find(c);
    if (known == m_asciiForms.end()) {
      if (m_asciiForms.size() >= kRememberedRuns) m_asciiForms.clear();
      known = m_asciiForms.emplace(c, AsciiForm(c)).first;
    }
    spelled += known->second;
  }

  // Latin-ASCII's form of one character, "?" when it has none.
  std::string AsciiForm(char32_t c) {
    std::string spelled;
    icu::UnicodeString ascii(static_cast<UChar32>(c));
    TheTransliterators().latinAscii->transliterate(ascii);
    if (ascii == icu::UnicodeString(static_cast<UChar32>(c))) return "?";
    for (std::int32_t i = 0; i < ascii.length();) {
      const char32_t part = static_cast<char32_t>(ascii.char32At(i));
      i += U16_LENGTH(part);
      AppendSpelled(part, spelled, false);
    }
    return spelled;
  }

  const HandheldCharset m_charset;
  std::string& m_out;
  std::u16string m_run;
  char m_runQuote = 0;
  Spellings& m_spellings;
  std::unordered_map<std::u16string, std::string, U16Hash>& m_spelled = m_spellings.runs;
  std::unordered_map<char32_t, std::string>& m_spelledIdeographs = m_spellings.ideographs;
  std::unordered_map<char32_t, std::string>& m_asciiForms = m_spellings.asciiForms;
  std::size_t m_afterIdeograph = 0;
};

}  // namespace

std::string UsableEncoding(std::string_view label) {
  label = Trimmed(label);
  if (label.empty() || label.size() > kLongestLabel ||
      !std::all_of(label.begin(), label.end(), IsLabelCharacter))
    return {};
  const std::string name(label);
  const Converter converter = OpenConverter(name.c_str());
  if (!converter) return {};
  UErrorCode error = U_ZERO_ERROR;
  const char* canonical = ucnv_getName(converter.get(), &error);
  if (U_FAILURE(error) || canonical == nullptr) return {};
  const std::string_view found = canonical;
  if (found == "ISO-8859-1" || found == "US-ASCII") return UsableEncoding(kFallbackEncoding);
  return std::string(found);
}

PageEncoding DetectEncoding(std::string_view page, std::string_view headerCharset) {
  const PageEncoding mark = ByteOrderMark(page);
  PageEncoding found;
  found.name = UsableEncoding(headerCharset);
  if (!found.name.empty()) {
    // A mark of the header's own encoding is skipped; ICU's "UTF-16" reads the mark itself to
    // learn the byte order.
    if (mark.name == found.name) found.markLength = mark.markLength;
    return found;
  }
  if (!mark.name.empty()) return mark;
  found.name = MetaEncoding(page);
  if (found.name.empty())
    found.name = IsValidUtf8(page) ? "UTF-8" : UsableEncoding(kFallbackEncoding);
  return found;
}

std::string DecodedPage(std::string_view page, std::string_view headerCharset) {
  const PageEncoding encoding = DetectEncoding(page, headerCharset);
  const std::string_view body = page.substr(encoding.markLength);
  if (encoding.name == "UTF-8") return std::string(body);
  return ToUtf8(Decode(body, encoding.name));
}

void MakeReadable(Document& doc, std::string_view headerCharset, HandheldCharset charset) {
  const PageEncoding encoding = DetectEncoding(doc.Doc(), headerCharset);
  // A UTF-8 page is read as it is; any other is first decoded into UTF-8.
  std::string decoded;
  if (encoding.name != "UTF-8") {
    decoded =
        ToUtf8(Decode(std::string_view(doc.Doc()).substr(encoding.markLength), encoding.name));
    std::string().swap(doc.Doc());
  }
  const std::string_view page = encoding.name == "UTF-8"
                                    ? std::string_view(doc.Doc()).substr(encoding.markLength)
                                    : std::string_view(decoded);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
  const auto length = static_cast<std::int64_t>(page.size());

  std::string out;
  out.reserve(page.size() + page.size() / 8);
  HandheldWriter writer(charset, out);
  TagReader tags;
  for (std::int64_t i = 0; i < length;) {
    const std::uint8_t byte = bytes[i];
    if (byte == '&') {
      const CharReference reference = ReferenceAt(page, static_cast<std::size_t>(i));
      if (reference.length == 0) {
        writer.Markup('&');
        ++i;
        continue;
      }
      writer.Character(reference.first, tags.Where());
      if (reference.second != 0) writer.Character(reference.second, tags.Where());
      i += static_cast<std::int64_t>(reference.length);
      continue;
    }
    if (byte < 0x80 && tags.InText() && byte != '<') {
      // Plain text up to the next tag, reference or non-ASCII character, in one piece.
      std::int64_t end = i + 1;
      while (end < length && bytes[end] < 0x80 && bytes[end] != '<' && bytes[end] != '&') ++end;
      writer.Markup(page.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(end - i)));
      i = end;
      continue;
    }
    // Quotes are ASCII, so they compare alike as char and as byte.
    if (const auto quote = static_cast<unsigned char>(tags.OpenQuote());
        byte < 0x80 && quote != 0 && byte != quote) {
      // The rest of a quoted attribute value, the same way.
      std::int64_t end = i + 1;
      while (end < length && bytes[end] < 0x80 && bytes[end] != quote && bytes[end] != '&') ++end;
      writer.Markup(page.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(end - i)));
      i = end;
      continue;
    }
    if (byte < 0x80) {
      tags.Step(byte, i + 1 < length ? bytes[i + 1] : 0);
      writer.Markup(static_cast<char>(byte));
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    writer.Character(c < 0 ? 0xFFFD : static_cast<char32_t>(c), tags.Where());
  }
  writer.Finish();
  doc.Doc() = std::move(out);
}

}  // namespace lumaret

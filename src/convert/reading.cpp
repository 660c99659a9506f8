// Conventions of this file:
// - The page is decoded once into UTF-16 by an ICU converter and read left to right once; the
//   bytes for the handheld are built in one string. Nothing is spliced.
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
constexpr std::size_t kRememberedRuns = 1 << 16;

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
    ucnv_toUnicode(converter.get(), &target, start + text.size(), &source, sourceEnd, nullptr,
                   true, &error);
    written = static_cast<std::size_t>(target - start);
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
    text.resize(text.size() * 2);
  }
  text.resize(written);
  return text;
}

// ---- Writing for the handheld -----------------------------------------------------------------

// Where a character of content stands.
struct Place {
  char quote = 0;    // the quote that ends the attribute value it stands in; 0 outside one
  bool link = false;  // in the value of href, src or action
};

// Follows the page's markup, one raw ASCII character at a time, far enough to give the Place.
class TagReader {
 public:
  // c is a raw ASCII character of the page, next the one after it (0 at the end).
  void Step(char32_t c, char32_t next) {
    switch (m_state) {
      case State::kText:
        if (c == '<' && (IsAsciiLetter(next) || next == '/' || next == '!' || next == '?'))
          m_state = State::kTagName;
        return;
      case State::kTagName:
        if (c == '>') m_state = State::kText;
        else if (IsBlank(static_cast<char>(c))) m_state = State::kBetween;
        return;
      case State::kBetween:
        if (c == '>') {
          m_state = State::kText;
        } else if (!IsBlank(static_cast<char>(c)) && c != '/') {
          m_name.clear();
          AddToName(c);
          m_state = State::kName;
        }
        return;
      case State::kName:
        if (c == '>') m_state = State::kText;
        else if (c == '=') m_state = State::kBeforeValue;
        else if (IsBlank(static_cast<char>(c))) m_state = State::kAfterName;
        else AddToName(c);
        return;
      case State::kAfterName:
        if (c == '>') {
          m_state = State::kText;
        } else if (c == '=') {
          m_state = State::kBeforeValue;
        } else if (!IsBlank(static_cast<char>(c)) && c != '/') {
          m_name.clear();
          AddToName(c);
          m_state = State::kName;
        } else {
          m_state = State::kBetween;
        }
        return;
      case State::kBeforeValue:
        if (c == '>') {
          m_state = State::kText;
        } else if (c == '"' || c == '\'') {
          m_quote = static_cast<char>(c);
          m_state = State::kQuoted;
        } else if (!IsBlank(static_cast<char>(c))) {
          m_state = State::kUnquoted;
        }
        return;
      case State::kQuoted:
        if (c == static_cast<char32_t>(m_quote)) m_state = State::kBetween;
        return;
      case State::kUnquoted:
        if (c == '>') m_state = State::kText;
        else if (IsBlank(static_cast<char>(c))) m_state = State::kBetween;
        return;
    }
  }

  Place Where() const {
    Place place;
    if (m_state == State::kQuoted) place.quote = m_quote;
    if (m_state == State::kQuoted || m_state == State::kUnquoted || m_state == State::kBeforeValue)
      place.link = m_name == "href" || m_name == "src" || m_name == "action";
    return place;
  }

 private:
  enum class State { kText, kTagName, kBetween, kName, kAfterName, kBeforeValue, kQuoted, kUnquoted };

  void AddToName(char32_t c) {
    if (m_name.size() < 8) m_name += static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  }

  State m_state = State::kText;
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

class HandheldWriter {
 public:
  HandheldWriter(HandheldCharset charset, std::string& out) : m_charset(charset), m_out(out) {}

  // A raw ASCII character of the page: markup or plain text, copied as it is.
  void Markup(char c) {
    Flush();
    m_out += c;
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
      case '<': m_out += "&lt;"; return;
      case '>': m_out += "&gt;"; return;
      case '&': m_out += "&amp;"; return;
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
    U8_APPEND_UNSAFE(bytes.data(), length, static_cast<UChar32>(c));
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
      case 0x10D: return "cx";
      case 0x10C: return "Cx";
      case 0x161: return "sx";
      case 0x160: return "Sx";
      case 0x17E: return "zx";
      case 0x17D: return "Zx";
      case kNoBreakSpace: return m_charset == HandheldCharset::kWindows1250 ? "\xA0" : " ";
      default: break;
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

  void Flush() {
    if (m_run.empty()) return;
    auto known = m_spelled.find(m_run);
    if (known == m_spelled.end()) {
      if (m_spelled.size() >= kRememberedRuns) m_spelled.clear();
      known = m_spelled.emplace(m_run, Spell(m_run)).first;
    }
    for (char c : known->second) {
      if (static_cast<unsigned char>(c) < 0x80) {
        Escape(c, m_runQuote);
      } else {
        m_out += c;
      }
    }
    m_run.clear();
  }

  // A run in Latin letters (Any-Latin), each letter that is still not direct in ASCII
  // (Latin-ASCII), then "?" for what is left. A combining mark that found no letter is dropped.
  std::string Spell(const std::u16string& run) {
    icu::UnicodeString text(false, reinterpret_cast<const UChar*>(run.data()),
                            static_cast<std::int32_t>(run.size()));
    icu::UnicodeString latin(text);
    if (TheTransliterators().anyLatin) TheTransliterators().anyLatin->transliterate(latin);
    std::string spelled;
    for (std::int32_t i = 0; i < latin.length();) {
      const char32_t c = static_cast<char32_t>(latin.char32At(i));
      i += U16_LENGTH(c);
      AppendSpelled(c, spelled, true);
    }
    return spelled;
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
    icu::UnicodeString ascii(static_cast<UChar32>(c));
    TheTransliterators().latinAscii->transliterate(ascii);
    if (ascii == icu::UnicodeString(static_cast<UChar32>(c))) {
      spelled += '?';
      return;
    }
    for (std::int32_t i = 0; i < ascii.length();) {
      const char32_t part = static_cast<char32_t>(ascii.char32At(i));
      i += U16_LENGTH(part);
      AppendSpelled(part, spelled, false);
    }
  }

  const HandheldCharset m_charset;
  std::string& m_out;
  std::u16string m_run;
  char m_runQuote = 0;
  std::unordered_map<std::u16string, std::string, U16Hash> m_spelled;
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
  if (found == "ISO-8859-1" || found == "US-ASCII") return std::string(kFallbackEncoding);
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
  if (found.name.empty()) found.name = IsValidUtf8(page) ? "UTF-8" : kFallbackEncoding;
  return found;
}

void MakeReadable(Document& doc, std::string_view headerCharset, HandheldCharset charset) {
  const PageEncoding encoding = DetectEncoding(doc.Doc(), headerCharset);
  const std::u16string text =
      Decode(std::string_view(doc.Doc()).substr(encoding.markLength), encoding.name);

  std::string out;
  out.reserve(text.size() + text.size() / 8);
  HandheldWriter writer(charset, out);
  TagReader tags;
  const std::u16string_view view = text;
  for (std::size_t i = 0; i < view.size();) {
    const char16_t unit = view[i];
    if (unit == u'&') {
      const CharReference reference = ReferenceAt(view, i);
      if (reference.length == 0) {
        writer.Markup('&');
        ++i;
        continue;
      }
      writer.Character(reference.first, tags.Where());
      if (reference.second != 0) writer.Character(reference.second, tags.Where());
      i += reference.length;
      continue;
    }
    if (unit < 0x80) {
      tags.Step(unit, i + 1 < view.size() ? view[i + 1] : 0);
      writer.Markup(static_cast<char>(unit));
      ++i;
      continue;
    }
    char32_t c = unit;
    if (U16_IS_LEAD(unit) && i + 1 < view.size() && U16_IS_TRAIL(view[i + 1])) {
      c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(unit, view[i + 1]));
      i += 2;
    } else {
      if (U16_IS_SURROGATE(unit)) c = 0xFFFD;
      ++i;
    }
    writer.Character(c, tags.Where());
  }
  writer.Finish();
  doc.Doc() = std::move(out);
}

}  // namespace lumaret

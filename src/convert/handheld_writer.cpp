// Conventions of this file:
// - What decoding a reference or spelling a character makes is content: it passes through
//   Escape, so it never becomes markup.
// - Characters the charset lacks are collected into runs and spelled a run at a time, so that a
//   transliterator sees whole words; spellings are remembered for the next time.
#include "convert/handheld_writer.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace lumaret {
namespace {

// Runs of characters to spell are cut at this many code units, and the remembered spellings are
// forgotten past this many, so that neither grows with the page.
constexpr std::size_t kLongestRun = 64;
constexpr std::size_t kRememberedRuns = 1 << 14;

constexpr char32_t kNoBreakSpace = 0xA0;

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The Windows-1250 byte of each character that code page has, taken from ICU's converter; the
// C1 controls are left out, and so is everything that has a spelling of the system's own.
class Windows1250Bytes {
 public:
  Windows1250Bytes() {
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("windows-1250", &error));
    if (U_FAILURE(error) || !converter) return;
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

std::string_view Byte(std::uint8_t byte) {
  static const std::array<char, 256> kBytes = [] {
    std::array<char, 256> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    return bytes;
  }();
  return std::string_view(&kBytes[byte], 1);
}

// Any-Latin leaves Latin letters and the characters of no script as they are.
bool IsLatinAlready(const icu::UnicodeString& text) {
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

}  // namespace

// What was spelled once is kept for the life of the process, one set per charset: a spelling
// depends on nothing else, and spelling an ideograph costs microseconds. Each map is emptied
// when it reaches kRememberedRuns entries.
struct Spellings {
  std::unordered_map<std::u16string, std::string, U16Hash> runs;
  std::unordered_map<char32_t, std::string> ideographs;
  std::unordered_map<char32_t, std::string> asciiForms;
};

namespace {

Spellings& TheSpellings(HandheldCharset charset) {
  static std::array<Spellings, 2> spellings;
  return spellings[charset == HandheldCharset::kWindows1250 ? 0 : 1];
}

}  // namespace

HandheldWriter::HandheldWriter(HandheldCharset charset, std::string& out)
    : m_charset(charset), m_out(out), m_spellings(TheSpellings(charset)) {}

void HandheldWriter::Character(char32_t c, Place place) {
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

void HandheldWriter::Escape(char c, char quote) {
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

void HandheldWriter::PercentEncoded(char32_t c) {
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
std::optional<std::string_view> HandheldWriter::Direct(char32_t c) const {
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

// Ideographs are spelled one at a time: their spellings need no context, and a text of them
// has no spaces to cut it into words. Their syllables are kept apart by a space, as Any-Latin
// writes them.
void HandheldWriter::Ideograph(char32_t c, char quote) {
  Flush();
  auto& spelledIdeographs = m_spellings.ideographs;
  auto known = spelledIdeographs.find(c);
  if (known == spelledIdeographs.end()) {
    if (spelledIdeographs.size() >= kRememberedRuns) spelledIdeographs.clear();
    std::u16string one;
    if (c > 0xFFFF) {
      one += static_cast<char16_t>(U16_LEAD(c));
      one += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      one += static_cast<char16_t>(c);
    }
    known = spelledIdeographs.emplace(c, Spell(one)).first;
  }
  if (m_out.size() == m_afterIdeograph && !m_out.empty()) m_out += ' ';
  Append(known->second, quote);
  m_afterIdeograph = m_out.size();
}

void HandheldWriter::Append(const std::string& spelled, char quote) {
  for (char c : spelled) {
    if (static_cast<unsigned char>(c) < 0x80) {
      Escape(c, quote);
    } else {
      m_out += c;
    }
  }
}

void HandheldWriter::SpellRun() {
  auto& spelled = m_spellings.runs;
  auto known = spelled.find(m_run);
  if (known == spelled.end()) {
    if (spelled.size() >= kRememberedRuns) spelled.clear();
    known = spelled.emplace(m_run, Spell(m_run)).first;
  }
  Append(known->second, m_runQuote);
  m_run.clear();
}

// A run in Latin letters (Any-Latin), each letter that is still not direct in ASCII
// (Latin-ASCII), then "?" for what is left. A combining mark that found no letter is dropped.
std::string HandheldWriter::Spell(const std::u16string& run) {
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

void HandheldWriter::AppendSpelled(char32_t c, std::string& spelled, bool mayTransliterate) {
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
  auto& asciiForms = m_spellings.asciiForms;
  auto known = asciiForms.find(c);
  if (known == asciiForms.end()) {
    if (asciiForms.size() >= kRememberedRuns) asciiForms.clear();
    known = asciiForms.emplace(c, AsciiForm(c)).first;
  }
  spelled += known->second;
}

// Latin-ASCII's form of one character, "?" when it has none.
std::string HandheldWriter::AsciiForm(char32_t c) {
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

}  // namespace lumaret

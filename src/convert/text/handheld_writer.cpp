// Conventions of this file:
// - What decoding a reference or spelling a character makes is content: it passes through
//   Escape, so it never becomes markup. A control character is content that is never written.
// - Characters the charset lacks are collected into runs and spelled a run at a time, so that a
//   transliterator sees whole words; spellings are remembered (spelling_cache.h) for the next
//   time.
// - A spelling is made in steps: a run in another script goes through Any-Latin between rules
//   of our own, an ideograph through Any-Latin without tone marks; each character still not
//   direct then goes through our rules, Latin-ASCII and NFKC; "?" stands for what is left.
#include "convert/text/handheld_writer.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>

#include "common/ascii.h"
#include "convert/text/char_refs.h"
#include "convert/text/html_escape.h"
#include "convert/text/link_encoding.h"
#include "convert/text/spelling_cache.h"
#include "convert/text/spelling_rules.h"
#include "convert/text/windows1250_bytes.h"

namespace lumaret {
namespace {

// Runs of characters to spell are cut at this many code units, so that none grows with the page.
constexpr std::size_t kLongestRun = 64;

constexpr char32_t kNoBreakSpace = 0xA0;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kIterationMark = 0x3005;  // 々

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

HandheldWriter::HandheldWriter(HandheldCharset charset, std::string& out)
    : m_charset(charset), m_out(out), m_spellings(TheSpellings(charset)) {}

void HandheldWriter::Character(char32_t c, Place place) {
  if (IsDroppedControl(c)) return;
  if (place.link && c >= 0x80) {
    Flush();
    AppendPercentEncoded(c, m_out);
    return;
  }
  if (c < 0x80) {
    Flush();
    if (m_out.size() == m_romanisedEnd) SetApartFrom(static_cast<char>(c));
    Escape(static_cast<char>(c), place.quote);
    return;
  }
  // A noncharacter has no spelling; nor may it meet the one the romanising rules use as a mark.
  if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) c = kReplacement;
  if (const std::optional<std::string_view> form = Direct(c)) {
    Flush();
    if (!form->empty() && m_out.size() == m_romanisedEnd) SetApartFrom(form->front());
    m_out += *form;
    return;
  }
  if (c == kIterationMark || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_IDEOGRAPHIC)) {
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

void HandheldWriter::Escape(char c, char quote) { AppendHtmlEscaped(m_out, c, quote); }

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
    if (const std::uint8_t byte = Windows1250Byte(c); byte != 0) return Byte(byte);
  }
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
    return std::string_view();
  return std::nullopt;
}

// Ideographs are spelled one at a time: their spellings need no context, and a text of them
// has no spaces to cut it into words. The iteration mark repeats the ideograph before it.
void HandheldWriter::Ideograph(char32_t c, char quote) {
  Flush();
  if (c == kIterationMark) {
    if (m_lastIdeograph == 0 || m_out.size() != m_afterIdeograph) return;
    c = m_lastIdeograph;
  }
  const std::string& spelled = m_spellings.ideographs.Find(c, [this](char32_t ideograph) {
    icu::UnicodeString latin(static_cast<UChar32>(ideograph));
    if (TheTransliterators().ideographs) TheTransliterators().ideographs->transliterate(latin);
    return Spelled(latin);
  });
  Romanised(spelled, quote);
  m_lastIdeograph = c;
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

// Romanised text is set apart by a blank from letters and digits on either side.
void HandheldWriter::Romanised(const std::string& spelled, char quote) {
  if (spelled.empty()) return;
  if (!m_out.empty() && IsAsciiAlnum(Code(m_out.back())) && IsAsciiAlnum(Code(spelled.front())))
    m_out += ' ';
  Append(spelled, quote);
  if (IsAsciiAlnum(Code(spelled.back()))) m_romanisedEnd = m_out.size();
}

void HandheldWriter::SetApartFrom(char next) {
  if (IsAsciiAlnum(Code(next))) m_out += ' ';
}

void HandheldWriter::SpellRun() {
  const SpelledRun& run = m_spellings.runs.Find(m_run, [this](const std::u16string& text) {
    icu::UnicodeString latin(reinterpret_cast<const UChar*>(text.data()),
                             static_cast<std::int32_t>(text.size()));
    const bool romanise = TheTransliterators().romaniser && !IsLatinAlready(latin);
    if (romanise) TheTransliterators().romaniser->transliterate(latin);
    return SpelledRun{Spelled(latin), romanise};
  });
  m_run.clear();
  if (run.romanised) {
    Romanised(run.text, m_runQuote);
    return;
  }
  if (!run.text.empty() && m_out.size() == m_romanisedEnd) SetApartFrom(run.text.front());
  Append(run.text, m_runQuote);
}

// Each character of a text in Latin letters, direct or in ASCII, "?" for what has neither. A
// combining mark that found no letter is dropped.
std::string HandheldWriter::Spelled(const icu::UnicodeString& latin) {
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
  if (!mayTransliterate || !TheTransliterators().characters) {
    spelled += '?';
    return;
  }
  spelled +=
      m_spellings.asciiForms.Find(c, [this](char32_t character) { return AsciiForm(character); });
}

// The form of one character in ASCII and the charset's own letters, "?" when it has none.
std::string HandheldWriter::AsciiForm(char32_t c) {
  std::string spelled;
  icu::UnicodeString ascii(static_cast<UChar32>(c));
  TheTransliterators().characters->transliterate(ascii);
  if (ascii == icu::UnicodeString(static_cast<UChar32>(c))) return "?";
  for (std::int32_t i = 0; i < ascii.length();) {
    const char32_t part = static_cast<char32_t>(ascii.char32At(i));
    i += U16_LENGTH(part);
    AppendSpelled(part, spelled, false);
  }
  return spelled;
}

void PrepareSpellings() {
  // Any-Latin makes the transliterator of each script when it first meets that script: one
  // word of each it knows makes them all now.
  static constexpr std::string_view kEveryScript =
      "中文 Привет Ωμέγα ひらがな カタカナ 한국어 العربية עברית हिन्दी ქართული Հայերեն ไทย "
      "አማርኛ ܐܪܡܝܐ বাংলা ગુજરાતી ਪੰਜਾਬੀ ಕನ್ನಡ മലയാളം ଓଡ଼ିଆ தமிழ் తెలుగు ★";
  Transliterators& transliterators = TheTransliterators();
  for (icu::Transliterator* transliterator :
       {transliterators.romaniser.get(), transliterators.ideographs.get(),
        transliterators.characters.get()}) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(kEveryScript);
    if (transliterator != nullptr) transliterator->transliterate(text);
  }
  Windows1250Byte(0);
}

}  // namespace lumaret

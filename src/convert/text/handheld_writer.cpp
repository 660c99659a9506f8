// Conventions of this file:
// - What decoding a reference or spelling a character makes is content: it passes through
//   Escape, so it never becomes markup. A control character is content that is never written.
// - Characters the charset lacks are collected into runs and spelled a run at a time, so that a
//   transliterator sees whole words; spellings are remembered for the next time.
// - A spelling is made in steps: a run in another script goes through Any-Latin between rules
//   of our own, an ideograph through Any-Latin without tone marks; each character still not
//   direct then goes through our rules, Latin-ASCII and NFKC; "?" stands for what is left.
#include "convert/text/handheld_writer.h"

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

#include "common/ascii.h"
#include "convert/text/char_refs.h"
#include "convert/text/html_escape.h"
#include "convert/text/icu_support.h"

namespace lumaret {
namespace {

// Runs of characters to spell are cut at this many code units, and the remembered spellings are
// forgotten past this many, so that neither grows with the page.
constexpr std::size_t kLongestRun = 64;
constexpr std::size_t kRememberedRuns = 1 << 14;

constexpr char32_t kNoBreakSpace = 0xA0;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kIterationMark = 0x3005;  // 々

// The Windows-1250 byte of each character that code page has, taken from ICU's converter; the
// C1 controls are left out, and so is everything that has a spelling of the system's own.
class Windows1250Bytes {
 public:
  Windows1250Bytes() {
    UErrorCode error = U_ZERO_ERROR;
    const Converter converter = OpenConverter("windows-1250", error);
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

// Spellings of our own, in ICU's rule syntax, for what ICU's transliterators leave. Punctuation
// of Chinese and Japanese text comes first, before Any-Latin would write "、" as "," with no
// space after it.
constexpr std::string_view kPunctuationRules = R"(
'「' > '"'; '」' > '"'; '『' > \'; '』' > \'; '【' > '['; '】' > ']'; '〔' > '['; '〕' > ']';
'、' > ', '; '。' > '. '; [・･] > ' '; '〜' > '~';
)";

// Around Any-Latin: the long-vowel mark doubles the vowel before it. Any-Latin would write a
// macron instead, which the charsets lack, or leave the mark; so it is hidden from Any-Latin
// under a noncharacter, which pages do not use.
constexpr std::string_view kBeforeRomanisingRules = R"(
[ーｰ] > \uFDD0;
)";
constexpr std::string_view kAfterRomanisingRules = R"(
$vowel = [aeiouAEIOU];
($vowel) \uFDD0 > $1 $1;
\uFDD0 > '-';
)";

// What is left of a character once a run is romanised, before Latin-ASCII and NFKC: symbols,
// the letters of each script that Any-Latin leaves, the marks it writes that have no spelling,
// and two alphabets ICU has no transliterator for (Gothic, Ol Chiki). A circled number or
// letter is bracketed here; NFKC then gives its digits.
constexpr std::string_view kCharacterRules = R"(
$circled = [[:dt=circle:]];
($circled) > '(' $1 ')';
'ー' > '-'; '々' > ;
'£' > GBP; '¥' > JPY; '€' > EUR; '™' > '(TM)'; '°' > deg; '·' > '-'; '‧' > '-'; 'µ' > u;
[•●◦∙‣⁃★☆✩✪✫✬✭✮✯✰⭐※❀❧✿■□▪▫◆◇] > '*'; [○◯◎] > o;
[►▶▸▹▷] > '>'; [◄◀◂◃◁] > '<'; [▲△▴▵⬆↑] > '^'; [▼▽▾▿⬇↓] > v; '⇒' > '=>'; '⇐' > '<=';
[✓✔] > v; [✗✘] > x; [♥❤] > '<3'; '♂' > '(m)'; '♀' > '(f)'; [☺☻] > ':-)'; '☹' > ':-(';
[─━] > '-'; [│┃] > '|'; [\u2500-\u257F] > '+'; [\u2580-\u259F] > '#';
[ˌˈ] > ; [ʿʾ] > \';
[əǝɘ] > e; [ɛɜ] > e; [ʊ] > u; [ɩ] > i; [ɔ] > o; [ɑɐ] > a; [ʃ] > sh; [ʒ] > zh; [ŋ] > ng;
Җ > Zh; җ > zh; [ҜҞ] > K; [ҝҟ] > k; Ҡ > Q; ҡ > q; [ҢҤӇӉ] > Ng; [ңҥӈӊ] > ng;
Ҫ > S; ҫ > s; Ҭ > T; ҭ > t; Ү > U; ү > u; Ұ > U; ұ > u; [ҲҺ] > H; [ҳһ] > h;
Ҵ > Ts; ҵ > ts; Ҷ > J; ҷ > j; Ҹ > Ch; ҹ > ch; [Ӏӏʼʻʹʺˀʔʕʡʢʹ] > \'; Ө > O; ө > o;
[ٹ] > t; [ڈڊڍڌ] > d; [ڑ] > r; [ںڻڼ] > n; [ھہۃ] > h; [ےېە] > e; [ۇۈ] > u; [ۆ] > o; [ڭ] > ng;
[ٺٿ] > th; [ٻ] > b; [ڄ] > j; [ڇ] > ch; [ګ] > g; [ځ] > dz; [څ] > ts; [ښ] > x; [ږ] > zh; 'ـ' > ; 'ൻ' > n; 'ൺ' > n; 'ർ' > r; 'ൽ' > l; 'ൾ' > l; '་' > ' '; '།' > '/';
𐌰 > a; 𐌱 > b; 𐌲 > g; 𐌳 > d; 𐌴 > e; 𐌵 > q; 𐌶 > z; 𐌷 > h; 𐌸 > th; 𐌹 > i; 𐌺 > k; 𐌻 > l;
𐌼 > m; 𐌽 > n; 𐌾 > j; 𐌿 > u; 𐍀 > p; 𐍂 > r; 𐍃 > s; 𐍄 > t; 𐍅 > w; 𐍆 > f; 𐍇 > x; 𐍈 > hw;
𐍉 > o;
ᱚ > o; ᱛ > t; ᱜ > g; ᱝ > ng; ᱞ > l; ᱟ > a; ᱠ > k; ᱡ > j; ᱢ > m; ᱣ > w; ᱤ > i; ᱥ > s; ᱦ > h;
ᱧ > ny; ᱨ > r; ᱩ > u; ᱪ > c; ᱫ > d; ᱬ > nn; ᱭ > y; ᱮ > e; ᱯ > p; ᱰ > dd; ᱱ > n; ᱲ > rr;
ᱳ > o; ᱴ > tt; ᱵ > b; ᱶ > v;
)";

// Tone marks of romanised ideographs are dropped, under either charset.
constexpr std::string_view kIdeographRules = R"(
::Any-Latin;
::NFD;
[\u0300\u0301\u0304\u030C] > ;
::NFC;
)";

std::unique_ptr<icu::Transliterator> FromRules(const char* name, const std::string& rules) {
  UErrorCode error = U_ZERO_ERROR;
  UParseError where;
  std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createFromRules(
      name, icu::UnicodeString::fromUTF8(rules), UTRANS_FORWARD, where, error));
  if (U_FAILURE(error)) made.reset();
  return made;
}

// The transliterators, made once (making Any-Latin takes tens of milliseconds) and kept for the
// life of the process. Any may be missing when ICU lacks its data; then what it would have
// spelled becomes "?".
struct Transliterators {
  Transliterators()
      : romaniser(FromRules("Lumaret-Romanise",
                            std::string(kPunctuationRules) + std::string(kBeforeRomanisingRules) +
                                "::Any-Latin;" + std::string(kAfterRomanisingRules))),
        ideographs(FromRules("Lumaret-Ideograph", std::string(kIdeographRules))),
        characters(FromRules("Lumaret-Character", std::string(kPunctuationRules) +
                                                      std::string(kCharacterRules) +
                                                      "::Latin-ASCII; ::NFKC;")) {}
  std::unique_ptr<icu::Transliterator> romaniser;   // a run in other scripts into Latin
  std::unique_ptr<icu::Transliterator> ideographs;  // one ideograph into Latin
  std::unique_ptr<icu::Transliterator> characters;  // one character still left, into ASCII
};

Transliterators& TheTransliterators() {
  static Transliterators transliterators;
  return transliterators;
}

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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
struct SpelledRun {
  std::string text;
  bool romanised = false;  // by a transliterator into Latin letters
};

struct Spellings {
  std::unordered_map<std::u16string, SpelledRun, U16Hash> runs;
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
  if (IsDroppedControl(c)) return;
  if (place.link && c >= 0x80) {
    Flush();
    PercentEncoded(c);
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

void HandheldWriter::PercentEncoded(char32_t c) {
  std::string bytes;
  AppendUtf8(c, bytes);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char byte : bytes) {
    m_out += '%';
    m_out += kHex[Code(byte) >> 4];
    m_out += kHex[Code(byte) & 0xF];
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
// has no spaces to cut it into words. The iteration mark repeats the ideograph before it.
void HandheldWriter::Ideograph(char32_t c, char quote) {
  Flush();
  if (c == kIterationMark) {
    if (m_lastIdeograph == 0 || m_out.size() != m_afterIdeograph) return;
    c = m_lastIdeograph;
  }
  auto& spelledIdeographs = m_spellings.ideographs;
  auto known = spelledIdeographs.find(c);
  if (known == spelledIdeographs.end()) {
    if (spelledIdeographs.size() >= kRememberedRuns) spelledIdeographs.clear();
    icu::UnicodeString latin(static_cast<UChar32>(c));
    if (TheTransliterators().ideographs) TheTransliterators().ideographs->transliterate(latin);
    known = spelledIdeographs.emplace(c, Spelled(latin)).first;
  }
  Romanised(known->second, quote);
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
  if (!m_out.empty() && IsAsciiLetterOrDigit(m_out.back()) && IsAsciiLetterOrDigit(spelled.front()))
    m_out += ' ';
  Append(spelled, quote);
  if (IsAsciiLetterOrDigit(spelled.back())) m_romanisedEnd = m_out.size();
}

void HandheldWriter::SetApartFrom(char next) {
  if (IsAsciiLetterOrDigit(next)) m_out += ' ';
}

void HandheldWriter::SpellRun() {
  auto& spelled = m_spellings.runs;
  auto known = spelled.find(m_run);
  if (known == spelled.end()) {
    if (spelled.size() >= kRememberedRuns) spelled.clear();
    icu::UnicodeString latin(reinterpret_cast<const UChar*>(m_run.data()),
                             static_cast<std::int32_t>(m_run.size()));
    const bool romanise = TheTransliterators().romaniser && !IsLatinAlready(latin);
    if (romanise) TheTransliterators().romaniser->transliterate(latin);
    known = spelled.emplace(m_run, SpelledRun{Spelled(latin), romanise}).first;
  }
  m_run.clear();
  const SpelledRun& run = known->second;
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
  auto& asciiForms = m_spellings.asciiForms;
  auto known = asciiForms.find(c);
  if (known == asciiForms.end()) {
    if (asciiForms.size() >= kRememberedRuns) asciiForms.clear();
    known = asciiForms.emplace(c, AsciiForm(c)).first;
  }
  spelled += known->second;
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
  Windows1250();
}

}  // namespace lumaret

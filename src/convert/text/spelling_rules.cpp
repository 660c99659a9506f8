// The rules of our own in ICU's syntax, and the three transliterators made of them and ICU's.
#include "convert/text/spelling_rules.h"

#include <unicode/parseerr.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace lumaret {
namespace {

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

}  // namespace

Transliterators::Transliterators()
    : romaniser(FromRules("Lumaret-Romanise",
                          std::string(kPunctuationRules) + std::string(kBeforeRomanisingRules) +
                              "::Any-Latin;" + std::string(kAfterRomanisingRules))),
      ideographs(FromRules("Lumaret-Ideograph", std::string(kIdeographRules))),
      characters(FromRules("Lumaret-Character", std::string(kPunctuationRules) +
                                                    std::string(kCharacterRules) +
                                                    "::Latin-ASCII; ::NFKC;")) {}

Transliterators& TheTransliterators() {
  static Transliterators transliterators;
  return transliterators;
}

}  // namespace lumaret

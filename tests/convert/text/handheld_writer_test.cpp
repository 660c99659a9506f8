#include "convert/text/handheld_writer.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumaret {
namespace {

// The text (UTF-8) as reading mode writes page text: ASCII as it is, every other character
// through the writer.
std::string Written(std::string_view text, HandheldCharset charset) {
  std::string out;
  HandheldWriter writer(charset, out);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0x80) {
      writer.Markup(static_cast<char>(c));
    } else {
      writer.Character(static_cast<char32_t>(c), {});
    }
  }
  writer.Finish();
  return out;
}

TEST(HandheldWriter, SpellsWhatTheCharsetLacks) {
  struct Case {
    const char* text;
    std::string windows1250;
    std::string ascii;
  };
  const std::vector<Case> cases = {
      // Currency, letterlike and number forms: the code page's own bytes where it has them.
      {"£ ¥ €", "GBP JPY \x80", "GBP JPY EUR"},
      {"™ ° ©", "\x99 \xB0 \xA9", "(TM) deg (C)"},
      {"① ⑳ ⓐ", "(1) (20) (a)", "(1) (20) (a)"},
      {"x¹²³ m²", "x123 m2", "x123 m2"},
      {"2½", "2 1/2", "2 1/2"},
      // Arrows and shapes; what a spelling makes is never markup.
      {"► ◄ ★ • · ✓", "&gt; &lt; * \x95 \xB7 v", "&gt; &lt; * * - v"},
      // Chinese and Japanese punctuation.
      {"「a」『b』【c】", "\"a\"'b'[c]", "\"a\"'b'[c]"},
      {"a、b。c・d", "a, b. c d", "a, b. c d"},
      {"ＡＢＣ１２", "ABC12", "ABC12"},
      // The long-vowel mark doubles the vowel before it, alone it is a dash; the iteration mark
      // repeats the ideograph before it.
      {"ラーメン ゲーム ﾃﾞｰﾀ ー", "raamen geemu deeta -", "raamen geemu deeta -"},
      {"人々 々", "ren ren ", "ren ren "},
      // Whole words of each script, with the letters Any-Latin leaves.
      {"Қазақша Тоҷикӣ", "Kazaksxa Tojiki", "Kazaksxa Tojiki"},
      {"Ελληνικά Русский", "Ellenik\xE1 Russkij", "Ellenika Russkij"},
      {"हिन्दी ქართული Հայերեն 한국어", "hindi kartuli Hayeren hangug-eo",
       "hindi kartuli Hayeren hangug-eo"},
      {"עברית العربية اردو", "'bry\xFE al'rbyt ardw", "'bryt al'rbyt ardw"},
      {"Azərbaycan", "Azerbaycan", "Azerbaycan"},
      // Romanised text stands apart from Latin letters and digits, not from punctuation; tone
      // marks of ideographs go under both charsets.
      {"DeepMind新电脑", "DeepMind xin dian nao", "DeepMind xin dian nao"},
      {"在2014年", "zai 2014 nian", "zai 2014 nian"},
      {"(可利用)。", "(ke li yong). ", "(ke li yong). "},
      {"iPhoneы", "iPhone y", "iPhone y"},
      // Two alphabets ICU has no transliterator for: Gothic and Ol Chiki.
      {"𐌲𐌿𐍄𐌹𐍃𐌺 ᱥᱟᱱᱛᱟᱲᱤ", "gutisk santarri", "gutisk santarri"},
      // No spelling: an emoji, a letter of a script ICU cannot romanise.
      {"😀 ខ", "? ?", "? ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Written(c.text, HandheldCharset::kWindows1250), c.windows1250);
    EXPECT_EQ(Written(c.text, HandheldCharset::kAscii), c.ascii);
  }
}

}  // namespace
}  // namespace lumaret

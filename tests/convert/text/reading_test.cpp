/*
 * Checks how a page in any encoding becomes the one-byte text the handheld gets: finding the
 * encoding, decoding, resolving character references, and spelling what Windows-1250 or ASCII
 * lacks. Most tests are tables of cases that go through Readable, which runs MakeReadable alone on
 * a fresh document. Encoding detection, a failed decode and the parser's text are tested by direct
 * calls. The last tests run PreprocessDoc and ConvertText with a temporary folder, to check where
 * the reading step stands among the other rules. Input and expectation for the letter test are
 * built from one table, so a row added there is tried in every encoding.
 */
#include "convert/text/reading.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <random>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "convert/limits.h"
#include "convert/pages/text_page.h"
#include "convert/rules/html.h"
#include "convert/text/char_refs.h"
#include "convert/text/page_decoding.h"
#include "convert/tree/page_modes.h"
#include "support/files.h"

namespace lumaret {
namespace {

using std::string_literals::operator""s;

// An empty headerCharset stands for a page whose header names no encoding. A failed conversion is
// reported here, and the caller still gets whatever the document then holds.
std::string Readable(std::string page, std::string_view headerCharset = {},
                     HandheldCharset charset = HandheldCharset::kWindows1250) {
  Document doc(std::move(page));
  EXPECT_TRUE(MakeReadable(doc, headerCharset, charset).ok());
  return doc.Doc();
}

std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A character of the page (as UTF-8) and what the handheld gets for it under each charset.
struct Letter {
  // May hold a whole word, for scripts that are spelled by the run and not letter by letter.
  const char* utf8;
  // The exact bytes expected, markup escapes included. The caron letters č, š and ž are written
  // with an x even though Windows-1250 has them, while ř keeps its own byte.
  std::string windows1250;
  std::string ascii;
};

// From Latin-1, Latin Extended, typographic punctuation, Cyrillic, Greek, CJK and emoji.
const std::vector<Letter>& Letters() {
  static const std::vector<Letter> letters = {
      {"\u00E9", "\xE9", "e"},         // é
      {"\u00DF", "\xDF", "ss"},        // ß
      {"\u00FD", "\xFD", "y"},         // ý
      {"\u00F1", "n", "n"},            // ñ: not in Windows-1250
      {"\u00E0", "a", "a"},            // à
      {"\u00C6", "AE", "AE"},          // Æ
      {"\u00A9", "\xA9", "(C)"},       // ©
      {"\u00AB", "\xAB", "&lt;&lt;"},  // «: its spelling must not become markup
      {"\u00BD", " 1/2", " 1/2"},      // ½
      {"\u00A0", "\xA0", " "},         // no-break space
      {"\u010D", "cx", "cx"},          // č
      {"\u010C", "Cx", "Cx"},          // Č
      {"\u0161", "sx", "sx"},          // š
      {"\u0160", "Sx", "Sx"},          // Š
      {"\u017E", "zx", "zx"},          // ž
      {"\u017D", "Zx", "Zx"},          // Ž
      {"\u0142", "\xB3", "l"},         // ł
      {"\u0151", "\xF5", "o"},         // ő
      {"\u0105", "\xB9", "a"},         // ą
      {"\u0159", "\xF8", "r"},         // ř
      {"\u011F", "g", "g"},            // ğ
      {"\u0153", "oe", "oe"},          // œ
      {"\u201C", "\x93", "\""},        // “
      {"\u201D", "\x94", "\""},        // ”
      {"\u2019", "\x92", "'"},         // ’
      {"\u2013", "\x96", "-"},         // –
      {"\u2014", "\x97", "-"},         // —
      {"\u2026", "\x85", "..."},       // …
      {"\u20AC", "\x80", "EUR"},       // €
      {"\u2192", "-&gt;", "-&gt;"},    // →: its spelling must not become markup
      {"\u200B", "", ""},              // zero-width space: invisible, dropped
      {"\u0416", "Zx", "Zx"},          // Ж: Any-Latin gives Ž
      {"\u041F\u0440\u0438\u0432\u0435\u0442", "Privet", "Privet"},  // Привет
      // Any-Latin writes Ōméga and zhōng wén; the letters Windows-1250 has stay, the tone marks
      // of ideographs do not.
      {"\u03A9\u03BC\u03AD\u03B3\u03B1", "Om\xE9ga", "Omega"},  // Ωμέγα
      {"\u4E2D\u6587", "zhong wen", "zhong wen"},               // 中文
      {"\u306E", "no", "no"},                                   // の
      {"\uD55C", "han", "han"},                                 // 한
      {"\U0001F600", "?", "?"},                                 // 😀
  };
  return letters;
}

// The bars keep neighbouring rows apart. Without them a row could change the next one's spelling,
// as when an ideograph right after a letter gets a blank before it ("a zhong" in the GBK case
// further down).
std::string LettersPage(std::string_view prefix = {}) {
  std::string page = "<p>" + std::string(prefix);
  for (const Letter& letter : Letters()) page += std::string("|") + letter.utf8;
  return page + "|</p>";
}

// Must put the page together exactly as LettersPage does, bar for bar, or every row of the
// encoding test fails.
std::string Expected(HandheldCharset charset, std::string_view prefix = {}) {
  std::string page = "<p>" + std::string(prefix);
  for (const Letter& letter : Letters())
    page += "|" + (charset == HandheldCharset::kAscii ? letter.ascii : letter.windows1250);
  return page + "|</p>";
}

// The UTF-8 text in another encoding; what it lacks is written as a decimal reference, as pages
// in such encodings do.
std::string Encoded(const std::string& utf8, const char* encoding) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding, &error);
  // Sets what the converter writes for a character the encoding lacks: for ñ in windows-1250 that
  // is "&#241;". The letter thus reaches MakeReadable as a reference and must still give the same
  // output.
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr,
                        nullptr, &error);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  // Room for the worst case: a UTF-16 unit becomes at most the 8 bytes of a reference such as
  // "&#65533;", and a surrogate pair the 10 of "&#1114111;", against 12 allowed per unit.
  std::string bytes(static_cast<std::size_t>(text.length()) * 12 + 8, '\0');
  const std::int32_t length =
      ucnv_fromUChars(converter, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                      text.getBuffer(), text.length(), &error);
  ucnv_close(converter);
  // One check at the end is enough, because ICU calls do nothing once the error code they are
  // given holds a failure.
  EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
  // Cuts the buffer to the bytes written; the rest is zero padding that would otherwise become
  // part of the page.
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

// One set of letters must come out the same whichever encoding carried it and whichever way that
// encoding was found.
TEST(MakeReadable, EveryLetterInEveryPageEncoding) {
  const std::string meta1250 = "<meta charset=\"windows-1250\">";
  const std::string metaUtf8 =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
  struct Case {
    const char* name;
    std::string page;
    // The charset as the HTTP header gives it, empty for none; one row passes it in quotes and in
    // mixed case.
    const char* header;
    std::string prefix;  // ASCII markup before the letters, kept as it is
  };
  // The UTF-16 rows add the mark by hand, since ICU's converters for a named byte order write
  // none. In the last two rows header and meta disagree and the bytes follow the header, so
  // obeying the meta would garble the letters.
  const std::vector<Case> cases = {
      {"UTF-8, undeclared", LettersPage(), "", ""},
      {"Windows-1250 by the header", Encoded(LettersPage(), "windows-1250"), "windows-1250", ""},
      {"Windows-1250 by meta alone", Encoded(LettersPage(meta1250), "windows-1250"), "", meta1250},
      {"ISO-8859-2 by the header", Encoded(LettersPage(), "ISO-8859-2"), "iso-8859-2", ""},
      {"UTF-16LE with its mark", "\xFF\xFE"s + Encoded(LettersPage(), "UTF-16LE"), "", ""},
      {"UTF-16BE with its mark", "\xFE\xFF"s + Encoded(LettersPage(), "UTF-16BE"), "", ""},
      {"UTF-16 by the header, with its mark", "\xFF\xFE"s + Encoded(LettersPage(), "UTF-16LE"),
       "utf-16", ""},
      {"header UTF-8 wins over meta Windows-1250", LettersPage(meta1250), "utf-8", meta1250},
      {"header Windows-1250 wins over meta UTF-8", Encoded(LettersPage(metaUtf8), "windows-1250"),
       "\"Windows-1250\"", metaUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Readable(c.page, c.header), Expected(HandheldCharset::kWindows1250, c.prefix));
    EXPECT_EQ(Readable(c.page, c.header, HandheldCharset::kAscii),
              Expected(HandheldCharset::kAscii, c.prefix));
  }
}

// Each row gives one page and its output under both charsets. The header says UTF-8 throughout, so
// that detecting the encoding plays no part in the result.
TEST(MakeReadable, CharacterReferences) {
  struct Case {
    const char* name;
    std::string page;
    std::string windows1250;
    std::string ascii;
  };
  const std::vector<Case> cases = {
      {"lt, gt and amp stay", "&lt;b&gt; &amp;amp;", "&lt;b&gt; &amp;amp;", "&lt;b&gt; &amp;amp;"},
      {"so do the characters when written otherwise", "&LT;&#60;&#x3E;&#38;&AMP",
       "&lt;&lt;&gt;&amp;&amp;", "&lt;&lt;&gt;&amp;&amp;"},
      {"named", "&eacute;&Eacute;&hellip;&euro;&copy;&trade;", "\xE9\xC9\x85\x80\xA9\x99",
       "eE...EUR(C)(TM)"},
      {"the caron letters by name, decimal and hexadecimal", "&ccaron;&Scaron;&#382;&#x17D;",
       "cxSxzxZx", "cxSxzxZx"},
      {"nbsp", "a&nbsp;b&NonBreakingSpace;",
       "a\xA0"
       "b\xA0",
       "a b "},
      {"decimal and hexadecimal", "&#233;&#xE9;&#XE9;&#x1F600;", "\xE9\xE9\xE9?", "eee?"},
      {"80-9F mean Windows-1252, a byte it leaves undefined nothing", "&#150;&#147;&#129;",
       "\x96\x93", "-\""},
      {"without a semicolon", "&#233 &copy 2", "\xE9 \xA9 2", "e (C) 2"},
      {"in text an old name is read before a letter, digit or =", "?a=1&copy=2&copyright&not1",
       "?a=1\xA9=2\xA9right\xAC"
       "1",
       "?a=1(C)=2(C)right?1"},
      {"in an attribute value it stays", "<a href=\"?a=1&copy=2\" title='&copyright&not1'>",
       "<a href=\"?a=1&copy=2\" title='&copyright&not1'>",
       "<a href=\"?a=1&copy=2\" title='&copyright&not1'>"},
      {"references to controls stand for nothing", "a&#27;b&#4;&#x81;c&#9;", "abc\t", "abc\t"},
      {"a name that stands for two characters, the second a combining mark", "&NotEqualTilde;", "?",
       "?"},
      {"unknown names and empty forms stay", "&foo; &#; &#x; & &;", "&foo; &#; &#x; & &;",
       "&foo; &#; &#x; & &;"},
      {"invalid code points are U+FFFD, shown as ?", "&#0;&#xD800;&#xDFFF;&#x110000;", "????",
       "????"},
      {"a huge number", "&#99999999999;&#x99999999999999999999;", "??", "??"},
      {"decoded quotes outside tags are plain", "&quot;a&#39;", "\"a'", "\"a'"},
      {"a quote that would end the value stays a reference",
       "<a title=\"&quot;x&quot; &#39;\" alt='&#39; &quot;'>",
       "<a title=\"&quot;x&quot; '\" alt='&#39; \"'>",
       "<a title=\"&quot;x&quot; '\" alt='&#39; \"'>"},
      {"a spelled quote in a value too", "<a title=\"\u201Cx\u201D\">\u201Cy\u201D",
       "<a title=\"\x93x\x94\">\x93y\x94", "<a title=\"&quot;x&quot;\">\"y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Readable(c.page, "utf-8"), c.windows1250);
    EXPECT_EQ(Readable(c.page, "utf-8", HandheldCharset::kAscii), c.ascii);
  }
}

// Each character reference of the HTML standard's kinds beside the character it stands for, as
// the standard reads it. The characters that stay references by design ("<", ">", "&" and the
// quotes) are left out.
struct ReferenceCase {
  std::string reference;
  // What the reference means, in UTF-8, even when it never reaches the output: "&#1;" stands
  // beside the raw byte 01, and both must vanish alike.
  std::string literal;
};

std::vector<ReferenceCase> ReferenceCases() {
  std::vector<ReferenceCase> cases = {
      {"&eacute;", "\u00E9"},
      {"&Eacute;", "\u00C9"},
      {"&eacute", "\u00E9"},
      {"&not", "\u00AC"},
      {"&notin;", "\u2209"},
      {"&NotEqualTilde;", "\u2242\u0338"},
      {"&nbsp;", "\u00A0"},
      {"&CounterClockwiseContourIntegral;", "\u2233"},
      {"&#233;", "\u00E9"},
      {"&#xE9;", "\u00E9"},
      {"&#XE9;", "\u00E9"},
      {"&#233", "\u00E9"},
      {"&#00000000233;", "\u00E9"},
      {"&#x000000000000E9;", "\u00E9"},
      {"&#x1F600;", "\U0001F600"},
      {"&#x10FFFF;", "\U0010FFFF"},
      {"&#x110000;", "\uFFFD"},
      {"&#1114112;", "\uFFFD"},
      {"&#99999999999999999999;", "\uFFFD"},
      {"&#xFFFFFFFFFFFFFFFFFFFF;", "\uFFFD"},
      {"&#xD800;", "\uFFFD"},
      {"&#57343;", "\uFFFD"},
      {"&#0;", "\uFFFD"},
      {"&#x0;", "\uFFFD"},
      {"&#1;", "\x01"},
      {"&#4;", "\x04"},
      {"&#x0B;", "\x0B"},
      {"&#12;", "\x0C"},
      {"&#x1F;", "\x1F"},
      {"&#127;", "\x7F"},
      {"&#9;", "\t"},
      {"&#10;", "\n"},
      {"&#13;", "\r"},
      {"&#xFDD0;", "\uFDD0"},
      {"&#xFFFE;", "\uFFFE"},
      {"&#xFDEF;", "\uFDEF"},
      {"&#x1FFFF;", "\U0001FFFF"},
  };
  // 80 to 9F mean the characters of those bytes in Windows-1252; the five bytes it leaves
  // undefined keep their own C1 control.
  const char* const kWindows1252[32] = {
      "\u20AC", "\u0081", "\u201A", "\u0192", "\u201E", "\u2026", "\u2020", "\u2021",
      "\u02C6", "\u2030", "\u0160", "\u2039", "\u0152", "\u008D", "\u017D", "\u008F",
      "\u0090", "\u2018", "\u2019", "\u201C", "\u201D", "\u2022", "\u2013", "\u2014",
      "\u02DC", "\u2122", "\u0161", "\u203A", "\u0153", "\u009D", "\u017E", "\u0178"};
  // Adds each of the 32 values in decimal and in hexadecimal. For i = 22 these are "&#150;" and
  // "&#x96;", both beside the en dash.
  for (int i = 0; i < 32; ++i) {
    cases.push_back({"&#" + std::to_string(0x80 + i) + ";", kWindows1252[i]});
    // The two literals serve as digit tables: for i = 22, 22 / 16 = 1 picks "9" and 22 % 16 = 6
    // picks "6". The high digit is wrapped in a string so that + joins text instead of moving a
    // pointer.
    cases.push_back(
        {"&#x" + std::string(1, "89"[i / 16]) + "0123456789ABCDEF"[i % 16] + ";", kWindows1252[i]});
  }
  return cases;
}

// Compares two conversions with each other and needs no expected text. A mistake that hits the
// reference and the character alike passes here; the tables with fixed output are there to catch
// it.
TEST(MakeReadable, AReferenceConvertsAsTheCharacterItStandsFor) {
  // In text, in an attribute value, in a link and in a title; "[" and "]" end an old name.
  const auto pages = [](const std::string& x) {
    return "<title>[" + x + "]</title><p>[" + x + "]<img alt=\"[" + x + "]\" src=\"/[" + x + "]\">";
  };
  const ReadingSettings reading{true, HandheldCharset::kWindows1250};
  // Lean on and article mode off, so that no part of these tiny pages is left out as not belonging
  // to an article.
  const PageModes lean{true, false, kDefaultArticleMax};
  support::TempFolder folder("lumaret-references");
  ASSERT_TRUE(folder.Valid());
  class Silent : public ContentAnnouncer {
   public:
    void SendConverting() override {}
    void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
  } silent;
  // Takes the page through all of PreprocessDoc with lean on, where the same equality must hold.
  // The text is asked for whole, so that a difference cannot hide behind a cut.
  const auto leanPage = [&](const std::string& page) {
    Document doc(page);
    EXPECT_TRUE(
        PreprocessDoc(doc, silent, folder.Prefix(), reading, "utf-8", TextCut::kWhole, lean).ok());
    return doc.Doc();
  };
  for (const ReferenceCase& c : ReferenceCases()) {
    SCOPED_TRACE(c.reference);
    const std::string withReference = pages(c.reference);
    const std::string withCharacter = pages(c.literal);
    for (const HandheldCharset charset : {HandheldCharset::kWindows1250, HandheldCharset::kAscii})
      EXPECT_EQ(Readable(withReference, "utf-8", charset),
                Readable(withCharacter, "utf-8", charset));
    EXPECT_EQ(leanPage(withReference), leanPage(withCharacter));
  }
}

// Addresses must still lead to the same place, so they are never spelled for the handheld.
TEST(MakeReadable, LinksKeepTheirAddress) {
  const std::string page =
      "<a href=\"/wiki/\u010Cesko?q=&eacute;&amp;x=1\">\u010Cesko</a>"
      "<img src=/\u00E9.png alt=\u00E9><form action='/s\u00FC'>"
      "<A class=x HREF  =  \"/\u00E9\" hreflang=\u00E9 title=\"\u00E9\">";
  // In href, src and action a character beyond ASCII becomes its UTF-8 bytes in percent form: Č is
  // C4 8C, hence "%C4%8C", while the link's text reads "Cxesko". A reference is resolved first, so
  // "&eacute;" gives "%C3%A9", but "&amp;" stays. The attributes alt, title and hreflang get the
  // handheld's byte E9; hreflang also shows that the start of a name is not enough to make it a
  // link. Quotes, letter case and the blanks around "=" are kept.
  EXPECT_EQ(Readable(page, "utf-8"),
            "<a href=\"/wiki/%C4%8Cesko?q=%C3%A9&amp;x=1\">Cxesko</a>"
            "<img src=/%C3%A9.png alt=\xE9><form action='/s%C3%BC'>"
            "<A class=x HREF  =  \"/%C3%A9\" hreflang=\xE9 title=\"\xE9\">");
}

// The Encoding Standard's order, then the HTML standard's: each row's page holds what the way
// before it would take, and a byte that is not UTF-8 comes before any meta, so that a page whose
// declaration is missed reads as windows-1252.
TEST(DetectEncoding, Order) {
  const std::string bomUtf8 = "\xEF\xBB\xBF<p>caf\xC3\xA9";
  // A meta inside a script's string: the prescan, which looks at bytes, takes it for a
  // declaration, while the parser sees only script text. It tells the two ways apart.
  const std::string inScript = "<script>'<meta charset=koi8-r>'</script>";
  struct Case {
    const char* name;
    std::string page;
    std::string header;
    const char* encoding;
    // How many bytes of the page the byte order mark takes, 0 without one.
    std::size_t mark;
  };
  const std::string longName(10000, 'x');
  // The lone E8 in many rows is not UTF-8 and so keeps the page from being settled as UTF-8 before
  // its meta is looked at. For the 1024-byte limit: after 900 blanks the script's 40 bytes end at
  // 941, inside it; after 1000 the meta starts at offset 1010 and would end at 1031, so it is
  // ignored. For the share: 33 euro signs are 99 good bytes of 100, which is enough; 49 "é" are 98
  // of 99, about 98.99 %, which is not.
  const std::vector<Case> cases = {
      {"a mark before the header", bomUtf8, "iso-8859-1", "UTF-8", 3},
      {"a UTF-16LE mark before the header", "\xFF\xFE<\0"s, "utf-8", "UTF-16LE", 2},
      {"a UTF-16BE mark before a meta", "\xFE\xFF\0<"s + "<meta charset=koi8-r>", "", "UTF-16BE",
       2},
      {"the header before the prescan", "<meta charset=koi8-r>", "ISO-8859-2", "iso-8859-2", 0},
      {"header labels in any case, quoted, padded", "", " \"Windows-1250\" ", "windows-1250", 0},
      {"iso-8859-1 and us-ascii mean windows-1252", "", "latin1", "windows-1252", 0},
      {"UTF-16 without a mark is little-endian", "<\0p\0"s, "utf-16", "UTF-16LE", 0},
      {"an unusable header falls to the prescan", "\xE8" + inScript, "no-such-code", "koi8-r", 0},
      {"a 10,000-character name falls through", "\xC4\x8D", longName, "UTF-8", 0},
      {"a name with a comma (an ICU option) is refused", "", "UTF-8,version=1", "UTF-8", 0},
      {"the prescan, which knows no raw text", "\xE8" + inScript, "", "koi8-r", 0},
      {"a meta the parser meets overrules the prescan",
       "\xE8<script>'<meta charset=latin2>'</script><meta charset=koi8-r>", "", "koi8-r", 0},
      {"that meta anywhere in the page", "\xE8" + std::string(3000, ' ') + "<meta charset=koi8-r>",
       "", "koi8-r", 0},
      {"the prescan reads the first 1024 bytes", "\xE8" + std::string(900, ' ') + inScript, "",
       "koi8-r", 0},
      {"a meta they end inside counts for nothing", "\xE8" + std::string(1000, ' ') + inScript, "",
       "windows-1252", 0},
      {"a meta the page ends inside counts for nothing", "\xE8<meta charset=euc-jp", "",
       "windows-1252", 0},
      {"valid UTF-8", "<p>\xC4\x8D\xF0\x9F\x98\x80", "", "UTF-8", 0},
      {"ASCII alone is UTF-8", "<p>a", "", "UTF-8", 0},
      {"99 of 100 bytes beyond ASCII UTF-8", Repeated("\xE2\x82\xAC", 33) + "\xE8", "", "UTF-8", 0},
      {"98 of 99 are not enough", Repeated("\xC3\xA9", 49) + "\xE8", "", "windows-1252", 0},
      {"a page cut inside its last character", Repeated("caf\xC3\xA9 ", 100) + "\xE2\x82", "",
       "UTF-8", 0},
      {"anything else is windows-1252", "<p>\xE8\x9A", "", "windows-1252", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageEncoding found = DetectEncoding(c.page, c.header);
    // The expected label goes through UsableEncoding too, so a row may use an everyday label
    // whatever name the detection reports for it.
    EXPECT_EQ(found.name, UsableEncoding(c.encoding));
    EXPECT_EQ(found.markLength, c.mark);
  }
}

TEST(MakeReadable, AnUnlabelledPageNearlyAllUtf8IsReadAsUtf8WithALogLine) {
  // Five bytes beyond ASCII: "é" and "€", and a stray byte that is read as U+FFFD.
  std::string page = "<p>";
  for (int i = 0; i < 100; ++i) page += "caf\xC3\xA9 \xE2\x82\xAC ";
  // Each of the 100 rounds has 2 + 3 bytes beyond ASCII, which makes 500, and the stray 81 is the
  // 501st. That is about 99.8 % valid, above the 99 % needed.
  Document doc(page + "\x81</p>");
  // On success the result carries a line for the log, empty when there is nothing to report.
  const Result<std::string> note = MakeReadable(doc, "", HandheldCharset::kWindows1250);
  ASSERT_TRUE(note.ok());
  EXPECT_EQ(
      *note,
      "WARNING: the page declares no encoding and is read as UTF-8, though 1 of its 501 bytes "
      "beyond ASCII are not UTF-8");
  std::string expected = "<p>";
  for (int i = 0; i < 100; ++i) expected += "caf\xE9 \x80 ";
  EXPECT_EQ(doc.Doc(), expected + "?</p>");

  // A valid page, or one read as windows-1252, needs no note.
  Document valid("<p>caf\xC3\xA9");
  EXPECT_EQ(MakeReadable(valid, "", HandheldCharset::kWindows1250).value(), "");
  // The only byte beyond ASCII is not UTF-8, so the page counts as windows-1252. "é" is E9 there
  // and in Windows-1250, hence the unchanged output.
  Document legacy("<p>caf\xE9");
  EXPECT_EQ(MakeReadable(legacy, "", HandheldCharset::kWindows1250).value(), "");
  EXPECT_EQ(legacy.Doc(), "<p>caf\xE9");
}

TEST(MakeReadable, AFailedDecodeIsAnErrorAndLeavesThePage) {
  DecodedText decoded = DecodeToUtf8("abc", "no-such-converter", 100);
  EXPECT_EQ(decoded.failure, "cannot decode the page from no-such-converter: U_FILE_ACCESS_ERROR");
  std::string page = "<p>abc";
  // The name is set by hand because DetectEncoding passes over labels it cannot use and would
  // never hand this one on.
  PageEncoding encoding;
  encoding.name = "no-such-converter";
  const Result<DecodedPage> read = DecodePage(std::move(page), encoding);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), decoded.failure);
  // The page is read after std::move on purpose: DecodePage may take the text only when it
  // succeeds, so a caller can still use the page after an error. Taking the parameter by value
  // would empty it and fail here.
  EXPECT_EQ(page, "<p>abc");
}

TEST(MakeReadable, BadInputGivesQuestionMarksAndNeverHangs) {
  struct Case {
    const char* name;
    std::string page;
    const char* header;
    std::string expected;
  };
  // The first row byte by byte: C3 without its second byte gives one mark and "(" survives; the
  // unfinished E2 82 gives one, FF one, the unfinished F0 9F 98 one; "z" survives; C0 and AF,
  // which can form no character, give one each. An unfinished sequence thus counts once, not once
  // per byte, and never swallows the character after it.
  const std::vector<Case> cases = {
      {"invalid UTF-8 under a UTF-8 header", "a\xC3(\xE2\x82\xFF\xF0\x9F\x98z\xC0\xAF", "utf-8",
       "a?(??"
       "?z??"},
      {"a UTF-16 page cut in a character",
       "\xFF\xFE"
       "a\0\x3D\xD8"s,
       "", "a?"},
      {"a lone surrogate in UTF-16",
       "\xFF\xFE\x00\xD8"
       "b\0"s,
       "", "?b"},
      {"a reference cut at the end", "&#x1F6", "", "?"},
      {"a name longer than any", "&" + std::string(5000, 'a') + ";", "",
       "&" + std::string(5000, 'a') + ";"},
      {"a tag never closed", "<a title=\"\u201C" + std::string(3000, 'x'), "",
       "<a title=\"\x93" + std::string(3000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Readable(c.page, c.header), c.expected);
  }
  // Every byte value, in every state of the tag reader, under every encoding way.
  std::mt19937 random(15);
  // The seed is fixed and the standard defines this generator's sequence, so a failing page comes
  // up again in the next run.
  for (int round = 0; round < 200; ++round) {
    std::string page(static_cast<std::size_t>(random() % 400), '\0');
    // The literal has 17 characters and its closing NUL, so % 18 draws NUL as well. The others
    // open and close tags, values and references, or are pieces of multi-byte sequences, so that
    // broken constructs meet often in a short page.
    for (char& c : page) c = "<>&#;=\"' ax\xC4\x8D\xFF\xFE\x80\xE2"[random() % 18];
    for (const char* header : {"", "utf-8", "utf-16", "shift_jis", "iso-2022-jp"}) {
      const std::string readable = Readable(page, header, HandheldCharset::kAscii);
      // Without the cast a byte from 80 up would be negative where char is signed, and would pass
      // as less than 0x80.
      for (char c : readable) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << page;
    }
  }
}

// NUL, the C0 controls but tab, line feed and carriage return, DEL and the C1 controls never
// reach the handheld, whether the page writes them or refers to them, in whatever encoding.
TEST(MakeReadable, ControlCharactersAreDroppedInEveryEncoding) {
  struct Case {
    const char* name;
    std::string page;
    const char* header;
    std::string expected;
  };
  // The s suffix matters wherever a page holds NULs, as a plain literal would end at the first. In
  // the windows-1250 row 81, 83, 88, 90 and 98 vanish and E8 is "č", hence "acx". UTF-16 without
  // mark or label is valid UTF-8 with NULs in between, so dropping them leaves "<p>a". A form feed
  // becomes a blank between attributes, in a comment and in a script, where removing it could join
  // two tokens; in text and in values it is simply dropped.
  const std::vector<Case> cases = {
      {"UTF-8: C0, DEL and C1, written and referred to",
       "a\0\x01\x04\x1B\x1F\x7F\xC2\x80\xC2\x9F&#1;&#x7F;&#x81;&#8;b\t\n\rc"s, "utf-8",
       "ab\t\n\rc"},
      {"an unlabelled page", "a\x04\x7F\xC2\x81\xC3\xA9", "", "a\xE9"},
      {"windows-1252", "a\x04\x7F\x81\x8D\x8F\x90\x9D\xE9", "windows-1252", "a\xE9"},
      {"windows-1250, whose undefined bytes are C1 controls", "a\x04\x81\x83\x88\x90\x98\xE8",
       "windows-1250", "acx"},
      {"KOI8-R",
       "a\x04\x1F"
       "b",
       "koi8-r", "ab"},
      {"GBK", "a\x04\xD6\xD0", "gbk", "a zhong"},
      {"UTF-16LE by the header", "a\0\4\0\x81\0\0\0b\0"s, "utf-16", "ab"},
      {"UTF-16BE by its mark", "\xFE\xFF\0a\0\4\0\x9F\0b"s, "", "ab"},
      {"UTF-16 without mark or label: read as UTF-8, its NULs go", "<\0p\0>\0a\0"s, "", "<p>a"},
      {"in a tag, a value and a link", "<p\x01 title='x\x04&#4;y'><a href=\"/x\xC2\x81&#x81;y\">",
       "utf-8", "<p title='xy'><a href=\"/xy\">"},
      {"a form feed separates markup, elsewhere it goes",
       "<p\fclass=x title='a\fb'>c\fd<!--\f--><script>\f</script>", "utf-8",
       "<p class=x title='ab'>cd<!-- --><script> </script>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Readable(c.page, c.header), c.expected);
    const std::string ascii = Readable(c.page, c.header, HandheldCharset::kAscii);
    // The ASCII output has no expected text of its own here; it is only checked to hold none of
    // the dropped controls.
    for (const char byte : ascii) EXPECT_FALSE(IsDroppedControl(Code(byte))) << ascii;
  }
}

// The parser's text loses the same controls, the form feed kept, wherever they stand among
// the bytes around them.
TEST(TextForParser, DropsTheControlsReadingModeDrops) {
  // Holds the blanks that must stay and characters of two and three bytes. The no-break space, C2
  // A0, shares its first byte with the C1 controls, so a filter that looked at C2 alone would
  // damage it.
  const std::string filler = "<p>abc\t\n\r\f d\xC3\xA9\xC2\xA0\xE4\xB8\xADxyz0123456789</p>";
  for (int c = 0; c < 0xA0; ++c) {
    // Skips the printable characters, which leaves 00 to 1F, DEL and the C1 range 80 to 9F.
    if (c >= 0x20 && c < 0x7F) continue;
    // From 80 to 9F the UTF-8 form is C2 followed by the value itself, so U+0085 is C2 85.
    const std::string control =
        c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xC2"s + static_cast<char>(c);
    // Runs up to and including the end, so the control is also tried before the first byte and
    // after the last.
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      // A byte of the form 10xxxxxx continues a character; a control put before it would split
      // that character, and the filler could not come back whole.
      if (at > 0 && (static_cast<unsigned char>(filler[at]) & 0xC0) == 0x80) continue;
      std::string page = filler;
      page.insert(at, control);
      const bool dropped = c != '\t' && c != '\n' && c != '\r' && c != '\f';
      ASSERT_EQ(TextForParser(page), dropped ? filler : page) << "control " << c << " at " << at;
    }
  }
}

TEST(MakeReadable, APageSpelledLongerThanTheBoundStopsThereWithANote) {
  // Each U+FDFA is spelled in some eighteen letters: 12 MiB of them would make some 72 MiB.
  std::string page;
  // 12 MiB hold 4,194,304 characters of three bytes each; at eighteen letters apiece that is 72
  // MiB, far more than the page itself.
  page.reserve(12 * 1024 * 1024);
  while (page.size() < 12 * 1024 * 1024) page += "\xEF\xB7\xBA";
  const std::string readable = Readable(page, "utf-8");
  // A range and not an exact size: the conversion may run past the bound by up to 8192 bytes
  // before it stops, and then adds the note.
  EXPECT_GE(readable.size(), kMaxProcessedCopy);
  EXPECT_LE(readable.size(), kMaxProcessedCopy + 8192 + kCutNote.size());
  EXPECT_TRUE(readable.ends_with(kCutNote));
}

// For the tests that need the whole conversion. GoogleTest builds a new fixture for each test, so
// the folder and the announcer's count start fresh every time.
class ReadingPages : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no conversion starts without its
  // folder.
  void SetUp() override { ASSERT_TRUE(m_folder.Valid()); }
  std::string Folder() const { return m_folder.Prefix(); }

  class Announcer : public ContentAnnouncer {
   public:
    void SendConverting() override { ++converting; }
    void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
    // How often the conversion announced that it had started.
    int converting = 0;
  };

  support::TempFolder m_folder{"lumaret-reading"};
  Announcer m_announcer;
};

TEST_F(ReadingPages, HtmlRulesRunOnTheReadablePageWithoutTheTransliteration) {
  // In Windows-1250, C5 A0 is L-acute and a no-break space: a letter and a space, not an S-caron.
  Document doc("<html><body><STRONG>\xC5&nbsp;&#268;</STRONG>  <em>\xE9</em></body></html>");
  // The header makes C5 a Windows-1250 letter, and "&nbsp;" becomes A0 right after it. If the
  // UTF-8 transliteration still ran, it would take the pair for "Š" and write "Sx". The rest of
  // the page shows that the HTML rules did run: strong and em are shortened, and the outer tags
  // and the blanks between elements are gone.
  ASSERT_TRUE(
      PreprocessDoc(doc, m_announcer, Folder(), {true, HandheldCharset::kWindows1250}, "cp1250")
          .ok());
  EXPECT_EQ(doc.Doc(),
            "<b>\xC5\xA0"
            "Cx</b><i>\xE9</i>");
  EXPECT_EQ(m_announcer.converting, 1);

  // The counterpart with reading mode off: the same two bytes are now taken as UTF-8 "Š" and
  // spelled "Sx", and the reference passes through untouched.
  Document off(
      "<b>\xC5\xA0"
      "a&eacute;</b>");
  ASSERT_TRUE(PreprocessDoc(off, m_announcer, Folder()).ok());
  EXPECT_EQ(off.Doc(), "<b>Sxa&eacute;</b>");
}

TEST_F(ReadingPages, TextPagesAreReadBeforeTheReflowAndPageMarkupIsNot) {
  // In UTF-16 a NUL stands between CR and LF, so a reflow of the undecoded bytes would not find
  // the line ends. Decoded first, the single break becomes a blank and the empty line two CRs.
  Document text("\xFF\xFE"s + Encoded("a\r\n\u010D &amp; \u201C\r\n\r\nb", "UTF-16LE"));
  ASSERT_TRUE(ConvertText(text, m_announcer, "text/plain", "http://h/a.txt", Folder(),
                          {true, HandheldCharset::kAscii})
                  .ok());
  EXPECT_EQ(text.Doc(), "<pre>a cx &amp; \"\r\rb</pre>");

  // A text that opens with "!" is the page markup meant here: the reading settings must change
  // nothing in it, so the output with them is compared to the output without.
  const std::string markup = "!\xC4\x8D &eacute;";
  Document qml(markup);
  Document qmlOff(markup);
  ASSERT_TRUE(ConvertText(qml, m_announcer, "text/plain", "http://h/a", Folder(),
                          {true, HandheldCharset::kAscii})
                  .ok());
  ASSERT_TRUE(ConvertText(qmlOff, m_announcer, "text/plain", "http://h/a", Folder()).ok());
  EXPECT_EQ(qml.Doc(), qmlOff.Doc());
}

}  // namespace
}  // namespace lumaret

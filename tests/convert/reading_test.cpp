/*
 * Checks how a page in whatever encoding becomes text that the handheld can show in Windows-1250
 * or ASCII. One table of letters is written out in several encodings and has to give the same
 * result from each. Further tables cover character references, addresses in links, the choice of
 * the encoding and broken input, and one test covers the bound on the size. The last tests run the
 * whole HTML and text conversions, to see that reading mode comes before their own rules and that
 * their output without it stays as it was.
 */
#include "convert/reading.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <random>
#include <string>
#include <vector>

#include "convert/html.h"
#include "convert/limits.h"
#include "convert/text_page.h"
#include "support/files.h"

namespace lumaret {
namespace {

using std::string_literals::operator""s;

// Runs MakeReadable on a copy and returns the document. Without further arguments no header names
// an encoding, so the page itself decides, and the output is Windows-1250.
std::string Readable(std::string page, std::string_view headerCharset = {},
                     HandheldCharset charset = HandheldCharset::kWindows1250) {
  Document doc(std::move(page));
  (void)MakeReadable(doc, headerCharset, charset);
  return doc.Doc();
}

// A character of the page (as UTF-8) and what the handheld gets for it under each charset.
struct Letter {
  const char* utf8;
  // Bytes in the handheld's charset and not UTF-8, which is why they are written as escapes. A
  // letter the charset lacks has its spelling here instead.
  std::string windows1250;
  std::string ascii;
};

// From Latin-1, Latin Extended, typographic punctuation, Cyrillic, Greek, CJK and emoji.
const std::vector<Letter>& Letters() {
  // Built on the first call and kept, so the page and the expected text are made from the same
  // table and cannot get out of step.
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

// Bars keep the letters apart, so that each one is converted by itself and a mismatch can be
// traced to its letter. The prefix goes inside the paragraph, before the first bar.
std::string LettersPage(std::string_view prefix = {}) {
  std::string page = "<p>" + std::string(prefix);
  for (const Letter& letter : Letters()) page += std::string("|") + letter.utf8;
  return page + "|</p>";
}

// The counterpart of LettersPage(): the same frame and bars, with the spelling for the given
// charset in place of each letter.
std::string Expected(HandheldCharset charset, std::string_view prefix = {}) {
  std::string page = "<p>" + std::string(prefix);
  for (const Letter& letter : Letters())
    page += "|" + (charset == HandheldCharset::kAscii ? letter.ascii : letter.windows1250);
  return page + "|</p>";
}

// The UTF-8 text in another encoding; what it lacks is written as a decimal reference, as pages
// in such encodings do.
std::string Encoded(const std::string& utf8, const char* encoding) {
  // ICU functions do nothing once this holds a failure, so the one check after the last call
  // covers all of them.
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding, &error);
  // Replaces the default substitution character. Windows-1250 has no n with tilde, for instance,
  // so it is written as "&#241;" and no letter of the table gets lost on the way.
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr,
                        nullptr, &error);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  // Room for the worst case: a UTF-16 unit gives at most a reference such as "&#65535;" with 8
  // bytes, and a pair of surrogates one with 9, so 12 bytes per unit are enough.
  std::string bytes(static_cast<std::size_t>(text.length()) * 12 + 8, '\0');
  const std::int32_t length =
      ucnv_fromUChars(converter, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                      text.getBuffer(), text.length(), &error);
  ucnv_close(converter);
  EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
  // Cuts off the unused rest of the buffer, which would otherwise follow the page as NUL bytes.
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

TEST(MakeReadable, EveryLetterInEveryPageEncoding) {
  // Both declarations are plain ASCII, so they read the same in the encodings they are combined
  // with and can be expected back unchanged.
  const std::string meta1250 = "<meta charset=\"windows-1250\">";
  const std::string metaUtf8 =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
  struct Case {
    const char* name;
    std::string page;
    const char* header;
    std::string prefix;  // ASCII markup before the letters, kept as it is
  };
  // The converter for UTF-16LE or UTF-16BE writes no byte order mark, so the cases put it in front
  // themselves. In the last two cases the header and the page's own declaration disagree, and the
  // bytes follow the header: reading them by the declaration would give other letters.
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
    // The expected text depends on the charset alone, so an encoding that lost or changed a letter
    // shows up here.
    EXPECT_EQ(Readable(c.page, c.header), Expected(HandheldCharset::kWindows1250, c.prefix));
    EXPECT_EQ(Readable(c.page, c.header, HandheldCharset::kAscii),
              Expected(HandheldCharset::kAscii, c.prefix));
  }
}

TEST(MakeReadable, CharacterReferences) {
  struct Case {
    const char* name;
    std::string page;
    std::string windows1250;
    std::string ascii;
  };
  // Some expected strings are written as two literals because a \x escape takes as many
  // hexadecimal digits as follow: "\xA0" directly before a "b" would be read as one longer escape.
  // A worked case: 150 is 96 in hexadecimal, a dash in Windows-1252, so it gives the byte 96 in
  // Windows-1250 and "-" in ASCII, while 129 has no character there and disappears. In an
  // attribute value only the kind of quote that encloses it has to stay a reference; the other
  // kind becomes a plain character.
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
    // The header is given so that a case made of a few characters does not depend on how the
    // encoding is guessed.
    EXPECT_EQ(Readable(c.page, "utf-8"), c.windows1250);
    EXPECT_EQ(Readable(c.page, "utf-8", HandheldCharset::kAscii), c.ascii);
  }
}

// In href, src and action a character outside ASCII becomes the percent form of its UTF-8 bytes,
// whatever the handheld's charset, because the server has to receive the address the page meant.
// The C with caron is C4 8C in UTF-8, so the link gets %C4%8C while its label gets "Cx".
// References in an address are decoded first, but "&amp;" stays.
TEST(MakeReadable, LinksKeepTheirAddress) {
  const std::string page =
      "<a href=\"/wiki/\u010Cesko?q=&eacute;&amp;x=1\">\u010Cesko</a>"
      "<img src=/\u00E9.png alt=\u00E9><form action='/s\u00FC'>"
      "<A class=x HREF  =  \"/\u00E9\" hreflang=\u00E9 title=\"\u00E9\">";
  // Attributes that hold no address, hreflang among them, get the handheld's byte E9, so the name
  // has to match as a whole. Spacing around "=", quotes and letter case come out as they went in.
  EXPECT_EQ(Readable(page, "utf-8"),
            "<a href=\"/wiki/%C4%8Cesko?q=%C3%A9&amp;x=1\">Cxesko</a>"
            "<img src=/%C3%A9.png alt=\xE9><form action='/s%C3%BC'>"
            "<A class=x HREF  =  \"/%C3%A9\" hreflang=\xE9 title=\"\xE9\">");
}

// A usable header decides. Without one, the page goes by its byte order mark or by a usable meta
// declaration, and a page with neither is UTF-8 if its bytes are valid as such and windows-1252 if
// not.
TEST(DetectEncoding, Order) {
  const std::string bomUtf8 = "\xEF\xBB\xBF<p>";
  struct Case {
    const char* name;
    std::string page;
    std::string header;
    const char* encoding;
    // Bytes to skip at the start of the page. It is zero when the mark is that of another encoding
    // than the one chosen, as its bytes then count as text.
    std::size_t mark;
  };
  const std::string longName(10000, 'x');
  // Pages with NUL bytes carry the s suffix, since a plain literal would end at the first one. A
  // meta tag that names UTF-16 cannot be right: had the page been UTF-16, the tag could not have
  // been found by reading single bytes, hence UTF-8.
  const std::vector<Case> cases = {
      {"the header first", "<meta charset=utf-8>", "ISO-8859-2", "iso-8859-2", 0},
      {"header labels in any case, quoted, padded", "", " \"Windows-1250\" ", "windows-1250", 0},
      {"iso-8859-1 and us-ascii mean windows-1252", "", "latin1", "windows-1252", 0},
      {"a mark of the header's encoding is skipped", bomUtf8, "utf-8", "UTF-8", 3},
      {"a mark of another encoding is not", bomUtf8, "windows-1250", "windows-1250", 0},
      {"an unusable header falls to the mark", bomUtf8, "no-such-code", "UTF-8", 3},
      {"a 10,000-character name falls through", "\xC4\x8D", longName, "UTF-8", 0},
      {"a name with a comma (an ICU option) is refused", "", "UTF-8,version=1", "UTF-8", 0},
      {"UTF-16LE mark", "\xFF\xFE<\0"s, "", "UTF-16LE", 2},
      {"UTF-16BE mark", "\xFE\xFF\0<"s, "", "UTF-16BE", 2},
      {"meta charset", "<html><META CHARSET='ISO-8859-2'>", "", "iso-8859-2", 0},
      {"meta http-equiv",
       "<meta content=\"text/html; charset=windows-1250\" http-equiv=\"content-type\">", "",
       "windows-1250", 0},
      {"meta content without http-equiv is not a declaration",
       "<meta content=\"text/html; charset=windows-1250\">\xE8", "", "windows-1252", 0},
      {"an unusable meta gives way to the next", "<meta charset=nope><meta charset=koi8-r>", "",
       "koi8-r", 0},
      {"meta naming UTF-16 means UTF-8", "<meta charset=utf-16le>", "", "UTF-8", 0},
      {"meta inside a comment does not count", "<!-- <meta charset=koi8-r> -->\xC4\x8D", "",
       "UTF-8", 0},
      {"a meta past the first 1024 bytes counts too",
       std::string(1024, ' ') + "<meta charset=koi8-r>", "", "koi8-r", 0},
      {"UTF-16 without a mark is little-endian", "<\0p\0"s, "utf-16", "UTF-16LE", 0},
      {"UTF-16 with a mark follows it", "\xFE\xFF\0<"s, "utf-16", "UTF-16BE", 2},
      {"valid UTF-8", "<p>\xC4\x8D\xF0\x9F\x98\x80", "", "UTF-8", 0},
      {"anything else is windows-1252", "<p>\xE8\x9A", "", "windows-1252", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageEncoding found = DetectEncoding(c.page, c.header);
    // The expected label goes through UsableEncoding, so the table can use an ordinary label and
    // need not know the exact name that DetectEncoding returns.
    EXPECT_EQ(found.name, UsableEncoding(c.encoding));
    EXPECT_EQ(found.markLength, c.mark);
  }
}

TEST(MakeReadable, BadInputGivesQuestionMarksAndNeverHangs) {
  struct Case {
    const char* name;
    std::string page;
    const char* header;
    std::string expected;
  };
  // In the first case each broken piece gives one question mark: C3 before the bracket, E2 82 cut
  // short, FF, F0 9F 98 cut short, and then C0 and AF one each. In the second the page ends with
  // D83D, the first half of a surrogate pair. Very long names and tags that never close have to
  // come out whole.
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
      {"NUL and control bytes pass", "a\0\x01\x1F"s, "", "a\0\x01\x1F"s},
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
  // The fixed seed makes the pages the same in each run, so a failure can be repeated. Lengths go
  // from 0 to 399, which takes in the empty page.
  for (int round = 0; round < 200; ++round) {
    std::string page(static_cast<std::size_t>(random() % 400), '\0');
    // The literal has 17 characters, and index 17 is its closing NUL, so NUL bytes turn up in the
    // pages as well. The others are those that open, close or break off tags, values, references
    // and multi-byte sequences.
    for (char& c : page) c = "<>&#;=\"' ax\xC4\x8D\xFF\xFE\x80\xE2"[random() % 18];
    // An empty header leaves the choice to the page; iso-2022-jp is an encoding with shift states,
    // where a byte's meaning depends on those before it.
    for (const char* header : {"", "utf-8", "utf-16", "shift_jis", "iso-2022-jp"}) {
      const std::string readable = Readable(page, header, HandheldCharset::kAscii);
      // For random input no exact text can be expected, but ASCII output must stay below 80
      // whatever the page holds. The page is printed on failure.
      for (char c : readable) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << page;
    }
  }
}

TEST(MakeReadable, APageSpelledLongerThanTheBoundStopsThereWithANote) {
  // Each U+FDFA is spelled in some eighteen letters: 12 MiB of them would make some 72 MiB.
  std::string page;
  // Reserved at once, as the loop adds only three bytes at a time.
  page.reserve(12 * 1024 * 1024);
  while (page.size() < 12 * 1024 * 1024) page += "\xEF\xB7\xBA";
  const std::string readable = Readable(page, "utf-8");
  EXPECT_GE(readable.size(), kMaxProcessedCopy);
  // The text may pass the bound by up to 8192 bytes before the conversion stops, and the note
  // comes on top of that.
  EXPECT_LE(readable.size(), kMaxProcessedCopy + 8192 + kCutNote.size());
  EXPECT_TRUE(readable.ends_with(kCutNote));
}

// Supplies the work folder and the announcer that the whole-page conversions ask for.
class ReadingPages : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works with a folder that
  // was not created.
  void SetUp() override { ASSERT_TRUE(m_folder.Valid()); }
  std::string Folder() const { return m_folder.Prefix(); }

  // Counts how often the handheld is told that a conversion is going on and ignores content
  // frames.
  class Announcer : public ContentAnnouncer {
   public:
    void SendConverting() override { ++converting; }
    void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
    int converting = 0;
  };

  support::TempFolder m_folder{"lumaret-reading"};
  Announcer m_announcer;
};

TEST_F(ReadingPages, HtmlRulesRunOnTheReadablePageWithoutTheTransliteration) {
  // In Windows-1250, C5 A0 is L-acute and a no-break space: a letter and a space, not an S-caron.
  Document doc("<html><body><STRONG>\xC5&nbsp;&#268;</STRONG>  <em>\xE9</em></body></html>");
  ASSERT_TRUE(
      PreprocessDoc(doc, m_announcer, Folder(), {true, HandheldCharset::kWindows1250}, "cp1250")
          .ok());
  // The HTML rules have turned strong and em into b and i and dropped the outer tags, while the
  // bytes C5 A0 came through untouched. Taken for UTF-8 they would have become "Sx".
  EXPECT_EQ(doc.Doc(),
            "<b>\xC5\xA0"
            "Cx</b><i>\xE9</i>");
  EXPECT_EQ(m_announcer.converting, 1);

  // The counterpart with reading mode off: the same two bytes are one letter in UTF-8 and are
  // spelled "Sx", and the named reference stays as it is.
  Document off(
      "<b>\xC5\xA0"
      "a&eacute;</b>");
  ASSERT_TRUE(PreprocessDoc(off, m_announcer, Folder()).ok());
  EXPECT_EQ(off.Doc(), "<b>Sxa&eacute;</b>");
}

TEST_F(ReadingPages, TextPagesAreReadBeforeTheReflowAndPageMarkupIsNot) {
  // In UTF-16 a NUL byte follows each CR and LF, so line ends can only be recognised after
  // decoding. With that done, the single line end becomes a blank and the empty line two CRs. The
  // content type names no charset, so the mark at the start decides.
  Document text("\xFF\xFE"s + Encoded("a\r\n\u010D &amp; \u201C\r\n\r\nb", "UTF-16LE"));
  ASSERT_TRUE(ConvertText(text, m_announcer, "text/plain", "http://h/a.txt", Folder(),
                          {true, HandheldCharset::kAscii})
                  .ok());
  EXPECT_EQ(text.Doc(), "<pre>a cx &amp; \"\r\rb</pre>");

  const std::string markup = "!\xC4\x8D &eacute;";
  Document qml(markup);
  // A second copy, because ConvertText changes its document in place. Both are converted, one in
  // reading mode and one without, and must come out the same.
  Document qmlOff(markup);
  ASSERT_TRUE(ConvertText(qml, m_announcer, "text/plain", "http://h/a", Folder(),
                          {true, HandheldCharset::kAscii})
                  .ok());
  ASSERT_TRUE(ConvertText(qmlOff, m_announcer, "text/plain", "http://h/a", Folder()).ok());
  EXPECT_EQ(qml.Doc(), qmlOff.Doc());
}

}  // namespace
}  // namespace lumaret

#include "convert/text/encoding_detection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/content_announcer.h"
#include "convert/rules/html.h"
#include "convert/text/page_decoding.h"
#include "convert/tree/page_modes.h"
#include "support/files.h"

namespace lumaret {
namespace {

using std::string_literals::operator""s;

// One row for each step of the HTML standard's "prescan a byte stream to determine its
// encoding", "get an attribute", "extracting a character encoding from a meta element" and "get
// an XML encoding". A row that expects nothing has a meta its step must skip; most rows end in a
// second meta that only a scan that went on past the step correctly can find.
TEST(PrescanTest, ReadsTheBytesAsTheStandardsAlgorithm) {
  const struct {
    const char* name;
    std::string bytes;
    const char* encoding;  // the converter name found, "" for none
  } cases[] = {
      // Its UTF-16 XML declarations.
      {"UTF-16LE '<?x'", "<\0?\0x\0m\0l\0"s, "UTF-16LE"},
      {"UTF-16BE '<?x'", "\0<\0?\0x\0m\0l"s, "UTF-16BE"},
      {"only at the first byte", " <\0?\0x\0m\0l\0"s, ""},
      // Comments.
      {"a comment is skipped, the scan goes on after it",
       "<!-- <meta charset=koi8-r> --><meta charset=latin2>", "ISO-8859-2"},
      {"the dashes of '<!--' may end it", "<!--><meta charset=koi8-r>", "KOI8-R"},
      {"'--!>' does not end it", "<!-- --!><meta charset=koi8-r> --><meta charset=latin2>",
       "ISO-8859-2"},
      {"a comment the bytes end inside ends the scan", "<!-- <meta charset=koi8-r>", ""},
      // A meta tag: '<meta' and a blank or slash.
      {"charset", "<meta charset=koi8-r>", "KOI8-R"},
      {"after a slash", "<meta/charset=koi8-r>", "KOI8-R"},
      {"'<meta' and another letter is another tag", "<metas charset=koi8-r>", ""},
      {"names and values in any case, the label padded", "<META CHARSET=' KOI8-R '>", "KOI8-R"},
      {"a quoted value runs to its quote, '>' and all", "<meta x=\"a>b\" charset=koi8-r>",
       "KOI8-R"},
      {"an unquoted value runs to a blank or '>', a slash included",
       "<meta charset=latin2/><meta charset=koi8-r >", "KOI8-R"},
      {"a first '=' is part of the name, and a quote after it", "<meta =' charset=koi8-r '>",
       "KOI8-R"},
      {"blanks around '='", "<meta charset \t= \nkoi8-r>", "KOI8-R"},
      {"a name and a blank without '=' has no value", "<meta charset koi8-r>", ""},
      {"a value the bytes end inside ends the scan", "<meta charset=koi8-r", ""},
      {"a meta the bytes end inside declares nothing", "<meta charset=koi8-r ", ""},
      {"each name counts once", "<meta charset=nope charset=koi8-r>", ""},
      {"a meta that declares nothing, then the next", "<meta charset=nope><meta charset=koi8-r>",
       "KOI8-R"},
      {"http-equiv and content",
       "<meta http-equiv=Content-Type content=\"text/html;charset=KOI8-R\">", "KOI8-R"},
      {"content before http-equiv",
       "<meta content=\"text/html; charset=koi8-r\" http-equiv=\"content-type\">", "KOI8-R"},
      {"content without http-equiv", "<meta content=\"charset=koi8-r\">", ""},
      {"http-equiv of another kind", "<meta http-equiv=refresh content=\"0; charset=koi8-r\">", ""},
      {"http-equiv with a blank is not content-type",
       "<meta http-equiv=\"Content-Type \" content=\"charset=koi8-r\">", ""},
      {"charset wins over content, after it too",
       "<meta content=\"charset=koi8-r\" http-equiv=content-type charset=latin2>", "ISO-8859-2"},
      {"a charset that is no label leaves content unread",
       "<meta charset=nope http-equiv=content-type content=\"charset=koi8-r\">", ""},
      {"a content without an encoding leaves charset unset",
       "<meta http-equiv=content-type content=\"charset=nope\" charset=koi8-r>", "KOI8-R"},
      {"UTF-16 declared means UTF-8", "<meta charset=utf-16le>", "UTF-8"},
      {"x-user-defined means windows-1252", "<meta charset=x-user-defined>", "windows-1252"},
      {"the replacement encoding is not read", "<meta charset=iso-2022-kr><meta charset=koi8-r>",
       "KOI8-R"},
      // Extracting the encoding from content.
      {"content: blanks around '=', the value up to ';'",
       "<meta http-equiv=content-type content='text/html; charset = koi8-r;x'>", "KOI8-R"},
      {"content: a word 'charset' without '=' is passed",
       "<meta http-equiv=content-type content='charsetx charset=koi8-r'>", "KOI8-R"},
      {"content: a quoted value", "<meta http-equiv=content-type content=\"charset='koi8-r'\">",
       "KOI8-R"},
      {"content: an unmatched quote", "<meta http-equiv=content-type content=\"charset='koi8-r\">",
       ""},
      // Other tags: their attributes are read and skipped; raw text is not known.
      {"a start tag's attributes", "<p title=\"<meta charset=koi8-r>\"><meta charset=latin2>",
       "ISO-8859-2"},
      {"an end tag's attributes", "</p title=\"<meta charset=koi8-r>\"><meta charset=latin2>",
       "ISO-8859-2"},
      {"a quote the bytes end inside ends the scan", "<p x='<meta charset=koi8-r>", ""},
      {"script is not raw text", "<script>document.write('<meta charset=\"iso8859-2\">')</script>",
       "ISO-8859-2"},
      {"nor is style", "<style type=\"text/plain\"><meta charset=\"iso8859-2\"></style>",
       "ISO-8859-2"},
      // '<!', '</' and '<?' run to the first '>'.
      {"'<!'", "<!x <meta charset=latin2><meta charset=koi8-r>", "KOI8-R"},
      {"'</' before no letter", "</ x <meta charset=latin2><meta charset=koi8-r>", "KOI8-R"},
      {"'<?'", "<?x <meta charset=latin2 ?><meta charset=koi8-r>", "KOI8-R"},
      {"a '<' before nothing of these is a byte", "a < b <3 <meta charset=koi8-r>", "KOI8-R"},
      // When the bytes run out: an XML declaration.
      {"an XML declaration", "<?xml version=\"1.0\" encoding='koi8-r'?><p>", "KOI8-R"},
      {"after a tag the bytes end inside", "<?xml encoding=\"koi8-r\"?><p title=\"x", "KOI8-R"},
      {"a meta first", "<?xml encoding=\"latin2\"?><meta charset=koi8-r>", "KOI8-R"},
      {"blanks and controls around '='", "<?xml encoding\t= \"koi8-r\"?>", "KOI8-R"},
      {"only at the first byte", " <?xml encoding=\"koi8-r\"?>", ""},
      {"'encoding' in lower case", "<?xml ENCODING=\"koi8-r\"?>", ""},
      {"within the declaration", "<?xml version=\"1.0\"?><p encoding=\"koi8-r\">", ""},
      {"a value in quotes", "<?xml encoding=koi8-r?>", ""},
      {"no blank in the value", "<?xml encoding=\" koi8-r\"?>", ""},
      {"UTF-16 there means UTF-8", "<?xml encoding=\"utf-16\"?>", "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DeclaredEncoding> found = Prescan(c.bytes);
    EXPECT_EQ(found ? found->name : "", c.encoding);
  }
}

// The rule by which a meta start tag that the parser meets changes the encoding, anywhere in the
// page: the meta as the lexer reads it.
TEST(MetaDeclarationTest, TheFirstMetaTheLexerSeesThatDeclaresAnEncoding) {
  const struct {
    const char* name;
    std::string page;
    const char* encoding;  // "" for none
  } cases[] = {
      {"charset", "<meta charset=koi8-r>", "KOI8-R"},
      {"past the first 1024 bytes", std::string(3000, 'x') + "<meta charset=koi8-r>", "KOI8-R"},
      {"not in raw text", "<script>'<meta charset=koi8-r>'</script><meta charset=latin2>",
       "ISO-8859-2"},
      {"not in a comment, which '--!>' ends",
       "<!-- <meta charset=koi8-r> --!><meta charset=latin2>", "ISO-8859-2"},
      {"not in an attribute value", "<p title=\"<meta charset=koi8-r>\"><meta charset=latin2>",
       "ISO-8859-2"},
      {"not a tag the page ends inside", "<meta charset=koi8-r", ""},
      {"not an end tag, nor another name", "</meta charset=koi8-r><metas charset=latin2>", ""},
      {"the first meta that declares one", "<meta charset=nope><meta charset=koi8-r>", "KOI8-R"},
      {"the first attribute of a name", "<meta charset=nope charset=koi8-r>", ""},
      {"a charset that is no label gives way to content",
       "<meta charset=nope http-equiv=content-type content=\"charset=koi8-r\">", "KOI8-R"},
      {"http-equiv in any case", "<meta http-equiv=CONTENT-type content=\"charset=koi8-r\">",
       "KOI8-R"},
      {"http-equiv with a blank is not content-type",
       "<meta http-equiv=\"content-type \" content=\"charset=koi8-r\">", ""},
      {"content without http-equiv", "<meta content=\"charset=koi8-r\">", ""},
      {"references decoded",
       "<meta http-equiv=\"content&#45;type\" content=\"charset=koi8&#x2D;r\">", "KOI8-R"},
      {"UTF-16 declared means UTF-8", "<meta charset=utf-16>", "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DeclaredEncoding> found = MetaDeclaration(c.page);
    EXPECT_EQ(found ? found->name : "", c.encoding);
  }
}

TEST(MetaScanTest, AFalseLegacyLabelOnAUtf8PageGivesUtf8) {
  const struct {
    const char* name;
    std::string page;
    const char* header;
    const char* encoding;
    bool overruled;
  } cases[] = {
      {"GBK meets invalid sequences", "<meta charset=gb2312><p>\xE4\xB8\xAD</p>", "", "UTF-8",
       true},
      {"windows-1250 reads C1 controls, by the header", "<p>\xC3\x81", "windows-1250", "UTF-8",
       true},
      {"UTF-8 bytes that are also GBK", "<meta charset=gb2312>\xE4\xB8\xAD\xE6\x96\x87", "", "GBK",
       false},
      {"a page that is not UTF-8", "<meta charset=gb2312>\xD6\xD0", "", "GBK", false},
      {"ASCII alone", "<meta charset=windows-1250><p>a", "", "windows-1250", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PageEncoding found = DetectEncoding(c.page, c.header);
    EXPECT_EQ(found.name, c.encoding);
    EXPECT_EQ(!found.overruledLabel.empty(), c.overruled);
  }

  // The conversion says so in one log line.
  class Recorder : public ContentAnnouncer {
   public:
    void SendConverting() override {}
    void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
    void Notice(std::string_view line) override { notices.emplace_back(line); }
    std::vector<std::string> notices;
  } recorder;
  const support::TempFolder folder("lumaret-encoding");
  ASSERT_TRUE(folder.Valid());
  // In lean mode too, which rewrites the page as UTF-8 before reading mode sees it.
  for (const bool lean : {false, true}) {
    SCOPED_TRACE(lean ? "lean" : "reading");
    recorder.notices.clear();
    Document doc("<meta charset=gb2312><p>\xE4\xB8\xAD</p>");
    ASSERT_TRUE(PreprocessDoc(doc, recorder, folder.Prefix(), {true, HandheldCharset::kWindows1250},
                              {}, TextCut::kToLimit, PageModes{lean, false, kDefaultArticleMax})
                    .ok());
    EXPECT_EQ(recorder.notices, (std::vector<std::string>{"WARNING: the page declares gb2312 but "
                                                          "is UTF-8 and is read as UTF-8"}));
  }
}

TEST(PageDecodingTest, DecodesInPiecesWithinTheLimit) {
  // A character of two UTF-16 units at every place, so that one falls across each piece.
  std::string utf16;
  std::string utf8;
  for (int i = 0; i < 40000; ++i) {
    utf16 += i % 3 == 0 ? "\x3D\xD8\x00\xDE"s : "a\0"s;  // U+1F600 or "a"
    utf8 += i % 3 == 0 ? "\xF0\x9F\x98\x80" : "a";
  }
  DecodedText whole = DecodeToUtf8(utf16, "UTF-16LE", utf8.size());
  EXPECT_TRUE(whole.text == utf8);
  EXPECT_FALSE(whole.cut);
  EXPECT_FALSE(whole.invalid);

  // A limit inside a character stops before it.
  DecodedText cut = DecodeToUtf8(utf16, "UTF-16LE", 7);
  EXPECT_EQ(cut.text,
            "\xF0\x9F\x98\x80"
            "aa");
  EXPECT_TRUE(cut.cut);

  DecodedText invalid = DecodeToUtf8("a\xE4<z", "GBK", 100);
  EXPECT_TRUE(invalid.invalid);
  EXPECT_EQ(invalid.text.front(), 'a');
  EXPECT_EQ(invalid.text.back(), 'z');
}

}  // namespace
}  // namespace lumaret

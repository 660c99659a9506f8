/*
 * Covers the way from a page's bytes to UTF-8 text: which encoding is picked, when a declared
 * label loses to what the bytes say, and how the bytes are then decoded. The first two tests feed
 * DetectEncoding a page and a header charset and compare the name it returns; the second also runs
 * one page through PreprocessDoc to see the notice that an overruled label causes. The last test
 * passes DecodeToUtf8 an encoding name directly, so it does not depend on detection.
 */
#include "convert/encoding_detection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/content_announcer.h"
#include "convert/html.h"
#include "convert/page_decoding.h"
#include "support/files.h"

namespace lumaret {
namespace {

using std::string_literals::operator""s;

// The cases follow the HTML standard's prescan of a byte stream, read where its tokenizer sees a
// meta start tag. Each page ends in a byte that is not UTF-8, so that a page that declares
// nothing reads as windows-1252.
TEST(MetaScanTest, AMetaCountsWhereTheTokenizerSeesAMetaStartTag) {
  const struct {
    const char* name;
    std::string page;
    const char* encoding;  // what DetectEncoding gives, "" for windows-1252
  } cases[] = {
      {"charset", "<meta charset=koi8-r>", "KOI8-R"},
      {"quoted, padded, any case", "<META CharSet=' KOI8-r '>", "KOI8-R"},
      {"after a slash", "<meta/charset=\"koi8-r\"/>", "KOI8-R"},
      {"http-equiv and content",
       "<meta http-equiv=Content-Type content=\"text/html;charset=koi8-r\">", "KOI8-R"},
      {"a quoted charset in content",
       "<meta content=\"text/html; charset = 'koi8-r'\" http-equiv=\"content-type\">", "KOI8-R"},
      {"charset before content in one tag",
       "<meta http-equiv=content-type content=\"text/html; charset=koi8-r\" charset=iso-8859-2>",
       "ISO-8859-2"},
      {"past the first 1024 bytes", std::string(3000, 'x') + "<meta charset=koi8-r>", "KOI8-R"},
      {"the first usable one", "<meta charset=nope><meta charset=latin2><meta charset=koi8-r>",
       "ISO-8859-2"},
      {"x-user-defined is windows-1252", "<meta charset=x-user-defined>", "windows-1252"},
      {"UTF-16 declared is UTF-8", "<meta charset=utf-16>", "UTF-8"},
      {"in an attribute value", "<p title=\"x><meta charset=koi8-r>\">", ""},
      {"in a comment", "<!-- <meta charset=koi8-r> -->", ""},
      {"in raw text", "<script>'<meta charset=koi8-r>'</script><title><meta charset=koi8-r>", ""},
      {"a stray quote after the value", "<meta charset=iso8859-2\">", ""},
      {"an unmatched quote", "<meta charset='koi8-r><p>", ""},
      {"an unmatched quote in content",
       "<meta http-equiv=content-type content=\"text/html; charset='koi8-r\">", ""},
      {"a tag never closed", "<meta charset=euc-jp", ""},
      {"content without http-equiv", "<meta content=\"text/html; charset=koi8-r\">", ""},
      {"http-equiv of another kind", "<meta http-equiv=refresh content=\"0; charset=koi8-r\">", ""},
      {"only the first attribute of a name", "<meta charset=nope charset=koi8-r>", ""},
      {"not a meta", "<metas charset=koi8-r></meta charset=koi8-r>", ""},
      {"no label of the Encoding Standard", "<meta charset=ibm-912_P100-1995>", ""},
      {"the replacement encoding is not read", "<meta charset=iso-2022-kr>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "x-user-defined" writes windows-1252 out, because there the declaration itself leads to it;
    // the empty string is kept for pages whose meta must not count.
    const std::string expected = *c.encoding == 0 ? "windows-1252" : c.encoding;
    // E8 opens a three-byte UTF-8 sequence and nothing follows it, so no page here is valid UTF-8.
    // The header charset is empty, which leaves the meta as the only declaration.
    EXPECT_EQ(DetectEncoding(c.page + "\xE8", "").name, expected);
  }
}

TEST(MetaScanTest, AFalseLegacyLabelOnAUtf8PageGivesUtf8) {
  // E4 B8 AD is one UTF-8 character, but GBK pairs E4 B8 and is then left with AD before "<",
  // which is no valid second byte, so the label falls. With E6 96 87 added, the six bytes make
  // three GBK pairs and the label stands. Pure ASCII reads the same either way and gives no ground
  // to overrule.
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
    // The line arrives as a view, so it is stored as a string of its own that can be compared
    // after PreprocessDoc has returned.
    void Notice(std::string_view line) override { notices.emplace_back(line); }
    std::vector<std::string> notices;
  } recorder;
  // PreprocessDoc writes a dump under the prefix it is given and reports a failure when it cannot,
  // so it needs a real folder here.
  const support::TempFolder folder("lumaret-encoding");
  ASSERT_TRUE(folder.Valid());
  Document doc("<meta charset=gb2312><p>\xE4\xB8\xAD</p>");
  ASSERT_TRUE(
      PreprocessDoc(doc, recorder, folder.Prefix(), {true, HandheldCharset::kWindows1250}).ok());
  // Comparing the whole vector also fails on a second notice.
  EXPECT_EQ(recorder.notices, (std::vector<std::string>{"WARNING: the page declares gb2312 but "
                                                        "is UTF-8 and is read as UTF-8"}));
}

TEST(PageDecodingTest, DecodesInPiecesWithinTheLimit) {
  // A character of two UTF-16 units at every place, so that one falls across each piece.
  std::string utf16;
  std::string utf8;
  for (int i = 0; i < 40000; ++i) {
    // The units are little-endian: 3D D8 00 DE is the pair D83D DE00. The s suffix keeps the NUL
    // bytes, at which a plain literal would end.
    utf16 += i % 3 == 0 ? "\x3D\xD8\x00\xDE"s : "a\0"s;  // U+1F600 or "a"
    utf8 += i % 3 == 0 ? "\xF0\x9F\x98\x80" : "a";
  }
  // The limit is exactly the size of the result, 80,002 bytes, so filling it completely must not
  // be reported as a cut.
  DecodedText whole = DecodeToUtf8(utf16, "UTF-16LE", utf8.size());
  EXPECT_TRUE(whole.text == utf8);
  EXPECT_FALSE(whole.cut);
  EXPECT_FALSE(whole.invalid);

  // A limit inside a character stops before it.
  DecodedText cut = DecodeToUtf8(utf16, "UTF-16LE", 7);
  // The emoji takes four bytes and the two letters bring it to six; the next emoji would need
  // bytes 7 to 10, so one byte of the limit stays unused.
  EXPECT_EQ(cut.text,
            "\xF0\x9F\x98\x80"
            "aa");
  EXPECT_TRUE(cut.cut);

  // E4 opens a GBK pair that "<" cannot complete. Only the two ends are checked: decoding goes on
  // past the bad byte, and what stands in its place is left open.
  DecodedText invalid = DecodeToUtf8("a\xE4<z", "GBK", 100);
  EXPECT_TRUE(invalid.invalid);
  EXPECT_EQ(invalid.text.front(), 'a');
  EXPECT_EQ(invalid.text.back(), 'z');
}

}  // namespace
}  // namespace lumaret

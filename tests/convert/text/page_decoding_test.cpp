// Decoding a page into UTF-8 on its own: a code page, a sequence the encoding does not allow,
// the limit at a character boundary, an encoding ICU does not have.
#include "convert/text/page_decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaret {
namespace {

TEST(PageDecoding, DecodesACodePageIntoUtf8) {
  const DecodedText decoded = DecodeToUtf8("\x9A\xE8 x", "windows-1250", 100);
  EXPECT_EQ(decoded.text, "\xC5\xA1\xC4\x8D x");  // "šč x"
  EXPECT_FALSE(decoded.cut);
  EXPECT_FALSE(decoded.invalid);
  EXPECT_TRUE(decoded.failure.empty());
}

TEST(PageDecoding, MarksASequenceTheEncodingDoesNotAllow) {
  const DecodedText decoded = DecodeToUtf8(
      "a\xFF"
      "b",
      "UTF-8", 100);
  EXPECT_EQ(decoded.text,
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_TRUE(decoded.invalid);
  EXPECT_TRUE(MeetsInvalidSequences("a\xFF", "UTF-8"));
  EXPECT_FALSE(MeetsInvalidSequences("a\xC5\xA1", "UTF-8"));
}

// The piece buffer is 16 K units: a page longer than that still decodes whole, and the limit
// never cuts a character in two.
TEST(PageDecoding, StopsAtACharacterBoundaryWithinTheLimit) {
  const std::string page(40000, '\x9A');  // "š", two bytes each in UTF-8
  EXPECT_EQ(DecodeToUtf8(page, "windows-1250", 100000).text.size(), 80000u);
  const DecodedText cut = DecodeToUtf8(page, "windows-1250", 5);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.text, "\xC5\xA1\xC5\xA1");
}

TEST(PageDecoding, NamesTheEncodingItCannotOpen) {
  const DecodedText decoded = DecodeToUtf8("x", "no-such-encoding", 100);
  EXPECT_FALSE(decoded.failure.empty());
}

}  // namespace
}  // namespace lumaret

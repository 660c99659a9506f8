// The character references on their own: each rule of ReferenceAt once, and the decoding of a
// text in place with the note of a reference that stood for nothing.
#include "convert/text/char_refs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lumaret {
namespace {

TEST(CharReferences, EachFormIsReadByItsRule) {
  struct Case {
    std::string_view text;
    ReferencePlace place;
    std::size_t length;
    char32_t first;
    char32_t second;
  };
  constexpr auto kText = ReferencePlace::kText;
  constexpr auto kAttribute = ReferencePlace::kAttribute;
  const Case cases[] = {
      {"&amp;", kText, 5, U'&', 0},
      {"&#233;", kText, 6, U'é', 0},
      {"&#xE9", kText, 5, U'é', 0},      // no ";"
      {"&#x80;", kText, 6, U'€', 0},     // 80-9F as Windows-1252 reads the byte
      {"&#0;", kText, 4, U'\uFFFD', 0},  // zero, a surrogate, past U+10FFFF: U+FFFD
      {"&#xD800;", kText, 8, U'\uFFFD', 0},
      {"&#99999999999;", kText, 14, U'\uFFFD', 0},
      {"&#1;", kText, 4, 0, 0},  // a control character stands for nothing
      {"&NotEqualTilde;", kText, 15, U'\u2242', U'\u0338'},  // a name for two characters
      {"&notit;", kText, 4, U'¬', 0},                        // an old name as a prefix, in text
      {"&notit;", kAttribute, 0, 0, 0},  // but not before a letter in an attribute
      {"&copy=2", kAttribute, 0, 0, 0},  // nor before "="
      {"&copy 2", kAttribute, 5, U'©', 0},
      {"&nosuchname;", kText, 0, 0, 0},
      {"&#;", kText, 0, 0, 0},
      {"& ", kText, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const CharReference found = ReferenceAt(c.text, 0, c.place);
    EXPECT_EQ(found.length, c.length);
    EXPECT_EQ(found.first, c.first);
    EXPECT_EQ(found.second, c.second);
  }
}

TEST(CharReferences, DecodeInPlaceAndTellWhenOneStoodForNothing) {
  std::string out = "<";
  EXPECT_TRUE(AppendDecoded("a &lt; b &amp c &#x1F600; & d", ReferencePlace::kText, out));
  EXPECT_EQ(out, "<a < b & c \xF0\x9F\x98\x80 & d");
  out.clear();
  EXPECT_FALSE(AppendDecoded("x&#2;y", ReferencePlace::kText, out));
  EXPECT_EQ(out, "xy");
}

}  // namespace
}  // namespace lumaret

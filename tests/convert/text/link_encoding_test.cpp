#include "convert/text/link_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaret {
namespace {

// Each of a character's UTF-8 bytes, two to four of them, in upper-case %XX form.
TEST(LinkEncoding, EachUtf8ByteIsPercentEncoded) {
  const struct {
    char32_t c;
    const char* encoded;
  } cases[] = {
      {0xA0, "%C2%A0"}, {0x10D, "%C4%8D"}, {0x4E2D, "%E4%B8%AD"}, {0x1F600, "%F0%9F%98%80"}};
  for (const auto& c : cases) {
    std::string out = "/a";
    AppendPercentEncoded(c.c, out);
    EXPECT_EQ(out, std::string("/a") + c.encoded) << static_cast<unsigned>(c.c);
  }
}

}  // namespace
}  // namespace lumaret

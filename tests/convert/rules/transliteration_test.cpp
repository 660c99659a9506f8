#include "convert/rules/transliteration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaret {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Transliterate, Cases) {
  const std::vector<Case> cases = {
      {"UTF-8 S-caron", "\xC5\xA0ola", "Sxola"},
      {"UTF-8 c-caron",
       "\xC4\x8D"
       "a",
       "cxa"},
      {"UTF-8 Z-caron",
       "\xC5\xBD"
       "a",
       "Zxa"},
      {"all six pairs", "\xC4\x8D\xC4\x8C\xC5\xA1\xC5\xA0\xC5\xBE\xC5\xBD", "cxCxsxSxzxZx"},
      {"named references, exact case", "&Ccaron;&ccaron;&Scaron;&scaron;&Zcaron;&zcaron;",
       "CxcxSxsxZxzx"},
      {"named references in another case stay", "&CCARON;&cCaron;", "&CCARON;&cCaron;"},
      {"decimal references", "&#268;&#269;&#352;&#353;&#381;&#382;", "CxcxSxsxZxzx"},
      {"hexadecimal references stay", "&#x10D;&#x17E;", "&#x10D;&#x17E;"},
      {"nbsp in any case", "&nbsp;&NBSP;", "\xA0\xA0"},
      {"case partners of the pairs", "\xC4\x9D\xC5\xBC\xE4\x8D\xE5\xA1\xE5\xBD", "cxzxcxsxZx"},
      {"E5 starts a three-byte sequence: its third byte stays", "\xE5\xA0\x80", "Sx\x80"},
      {"c-acute stays", "\xC4\x87", "\xC4\x87"},
      {"the pairs in a Windows-1250 page are replaced too", "\xC5\xA0", "Sx"},
      {"a no-break space made after C5 forms no pair", "\xC5&nbsp;", "\xC5\xA0"},
      {"nothing to replace", "<p>plain &amp; simple</p>", "<p>plain &amp; simple</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc(c.input);
    Transliterate(doc);
    EXPECT_EQ(doc.Doc(), c.expected);
  }
}

}  // namespace
}  // namespace lumaret

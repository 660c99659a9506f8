#include "common/system_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace lumaret {
namespace {

// Sets LC_CTYPE for one test and puts the old one back.
class CharacterSet {
 public:
  explicit CharacterSet(const char* locale) : m_old(std::setlocale(LC_CTYPE, nullptr)) {
    m_set = std::setlocale(LC_CTYPE, locale) != nullptr;
  }
  ~CharacterSet() { std::setlocale(LC_CTYPE, m_old.c_str()); }
  CharacterSet(const CharacterSet&) = delete;
  CharacterSet& operator=(const CharacterSet&) = delete;
  bool set() const { return m_set; }

 private:
  std::string m_old;
  bool m_set = false;
};

TEST(SystemTextToWindows1250, DecodesTheLocalesCharacterSet) {
  struct Case {
    const char* locale;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // What wget writes in a UTF-8 locale: its quotes, a letter of the code page, the euro.
      {"C.UTF-8", "\xE2\x80\x98x\xE2\x80\x99 \xC4\x8D \xE2\x82\xAC", "\x91x\x92 \xE8 \x80"},
      {"C.UTF-8", "\xE4\xB8\xAD", "?"},  // not in the code page
      // Bytes that are no UTF-8 stay: the handheld's Windows-1250 "\xE8" echoed in a URL.
      {"C.UTF-8", "http://h/\xE8 and a cut \xE2\x80", "http://h/\xE8 and a cut \xE2\x80"},
      {"C", "plain ASCII", "plain ASCII"},
      {"C", "http://h/\xE8", "http://h/\xE8"},  // ASCII: every high byte stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CharacterSet locale(c.locale);
    ASSERT_TRUE(locale.set()) << c.locale;
    EXPECT_EQ(SystemTextToWindows1250(c.in), c.out);
  }
}

}  // namespace
}  // namespace lumaret

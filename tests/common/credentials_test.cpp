/*
 * Checks two views of user names and passwords in URLs: MaskPasswords rewrites them anywhere in
 * free text, while HasCredentials judges one string as a URL. Both tests run a table and stream
 * the input, so a failure names its case.
 */
#include "common/credentials.h"

#include <gtest/gtest.h>

#include <utility>

namespace lumaret {
namespace {

TEST(Credentials, PasswordsAreMaskedAndEverythingElseStays) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {"GET URL http://u:p@h/x?token=1&pw=2", "GET URL http://u:***@h/x?token=1&pw=2"},
      {"http://u@h/", "http://u@h/"},            // a name alone is no secret
      {"http://u:p@q:r@h/", "http://u:***@h/"},  // the user part ends at the last @
      {"http://h/a@b:c http://h:80?x@y", "http://h/a@b:c http://h:80?x@y"},  // not the authority
      {"a http://u:p@h/ b ftp://v:w@k c", "a http://u:***@h/ b ftp://v:***@k c"},
      {"u:p@h", "u:p@h"},
      {"http://:@h/", "http://:***@h/"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPasswords(c.text), c.masked) << c.text;
}

TEST(Credentials, OnlyTheAuthorityOfAnAbsoluteUrlCarriesThem) {
  // A name without a password already counts here, although masking leaves it alone. A URL inside
  // the query does not count.
  const std::pair<const char*, bool> cases[] = {
      {"http://u:p@h:8/a?b=c", true},
      {"https://u@h/", true},
      {"http://h/?next=http://u:p@k/", false},
      {"h/?next=http://u:p@k/", false},
      {"http://h/a@b", false},
  };
  for (const auto& [url, carries] : cases) EXPECT_EQ(HasCredentials(url), carries) << url;
}

}  // namespace
}  // namespace lumaret

#include "common/credentials.h"

#include <gtest/gtest.h>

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

TEST(Credentials, SplitOffTheUrlAndDecoded) {
  struct Case {
    const char* url;
    const char* rest;
    bool present;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"http://u%20v:p%40x%3a@h:8/a?b=c#f", "http://h:8/a?b=c#f", true, "u v", "p@x:"},
      {"https://u@h/", "https://h/", true, "u", ""},
      {"http://h/?next=http://u:p@k/", "http://h/?next=http://u:p@k/", false, "", ""},
      {"h/?next=http://u:p@k/", "h/?next=http://u:p@k/", false, "", ""},
      {"http://u:p%4@h/", "http://h/", true, "u", "p%4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const UrlCredentials split = SplitCredentials(c.url);
    EXPECT_EQ(split.url, c.rest);
    EXPECT_EQ(split.present, c.present);
    EXPECT_EQ(split.user, c.user);
    EXPECT_EQ(split.password, c.password);
  }
}

}  // namespace
}  // namespace lumaret

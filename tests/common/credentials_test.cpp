#include "common/credentials.h"

#include <gtest/gtest.h>

#include <utility>

namespace lumaret {
namespace {

// Every form a request, a redirect or the downloader's report can carry a password in.
TEST(Credentials, PasswordsAreMaskedAndEverythingElseStays) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {"GET URL http://u:p@h/x?token=1&pw=2", "GET URL http://u:***@h/x?token=1&pw=2"},
      {"http://u@h/", "http://u@h/"},  // a name alone is no secret
      {"http://u:p@q:r@h/", "http://u:***@h/"},
      {"http://u:p%40q@h/", "http://u:***@h/"},
      {"http://u:p%40q/", "http://u:***%40q/"},  // wget would read no password: still one
      {"http://u:S3 cr et@h/x", "http://u:***@h/x"},
      {"http://u:p?#!$&'()*+,;=[]:x@h:80/", "http://u:***@h:80/"},
      {"http://h/a@b http://h/?x@y", "http://h/a@b http://h/?x@y"},  // names alone
      {"a http://u:p@h/ b ftp://v:w@k c", "a http://u:***@h/ b ftp://v:***@k c"},
      {"http://h/?next=http://u:p@k/", "http://h/?next=http://u:***@k/"},
      {"http://:@h/", "http://:***@h/"},
      // Without a scheme, also in a log line: its "KIND: " opening is not taken for a name.
      {"RECEIVED: GET URL alice:S3cret@127.0.0.1:18081/ok.html",
       "RECEIVED: GET URL alice:***@127.0.0.1:18081/ok.html"},
      {"RECEIVED: GET URL alice:S3 cret@h/ok", "RECEIVED: GET URL alice:***@h/ok"},
      {"ABSOLUTE URL: http://h/alice:p@k/ok", "ABSOLUTE URL: http://h/alice:***@k/ok"},
      {"DOWNLOADER: Location: http://bob:x@127.0.0.1/ [following]",
       "DOWNLOADER: Location: http://bob:***@127.0.0.1/ [following]"},
      {"SENT: type 0 addinfo 3 length 0", "SENT: type 0 addinfo 3 length 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPasswords(c.text), c.masked) << c.text;
}

TEST(Credentials, AUrlWithANameBeforeAHostCarriesThem) {
  const std::pair<const char*, bool> cases[] = {
      {"http://u:p@h:8/a?b=c", true},
      {"https://u@h/", true},
      {"http://u:S3 cret@h/", true},
      {"http://h/?next=http://u:p@k/", true},  // over-careful: the file costs nothing
      {"http://h/a", false},
      {"http://h:80/a?b=c#d", false},
  };
  for (const auto& [url, carries] : cases) EXPECT_EQ(HasCredentials(url), carries) << url;
}

TEST(Credentials, ANameAndPasswordWithoutASchemeIsNoUrl) {
  const std::pair<const char*, bool> cases[] = {
      {"alice:S3cret@127.0.0.1:18081/ok.html", true},
      {"alice:S3 cret@h", true},
      {"alice:a@b@h/x", true},
      {"alice:p%40h/", true},
      {"http://alice:S3cret@h/", false},
      {"alice@h/ok.html", false},  // a relative path may hold "@"
      {"page/a:b@c", false},
      {"h:8080/x", false},
  };
  for (const auto& [text, refused] : cases) EXPECT_EQ(IsLoginWithoutScheme(text), refused) << text;
}

}  // namespace
}  // namespace lumaret

// A name and password in a URL ("http://user:password@host/"): they never reach the log, and the
// downloader gets them apart from the URL. The authority is what follows "://" up to the first
// "/", "?", "#" or blank; its user part ends at its last "@", the name at the user part's first
// ":".
#pragma once

#include <string>
#include <string_view>

namespace lumaret {

// The text with the password of every URL in it shown as "***" ("user:***@"); in one pass, so
// a log line keeps everything else as it was, query strings included.
std::string MaskPasswords(std::string_view text);

struct UrlCredentials {
  std::string url;  // the URL without "user:password@"
  bool present = false;
  std::string user;      // percent-decoded, as the server is to get them
  std::string password;  // empty also when the URL names a user alone
};

// Splits the credentials off an absolute URL; one without them comes back unchanged.
UrlCredentials SplitCredentials(std::string_view url);

}  // namespace lumaret

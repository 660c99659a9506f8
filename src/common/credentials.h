// A name and password in a URL ("http://user:password@host/"): they never reach the log, and a
// URL that carries them never reaches a command line. The authority is what follows "://" up to
// the first "/", "?", "#" or blank; its user part ends at its last "@", the name at the user
// part's first ":".
#pragma once

#include <string>
#include <string_view>

namespace lumaret {

// The text with the password of every URL in it shown as "***" ("user:***@"); in one pass, so
// a log line keeps everything else as it was, query strings included.
std::string MaskPasswords(std::string_view text);

// Whether an absolute URL carries a name (and perhaps a password) before its host.
bool HasCredentials(std::string_view url);

}  // namespace lumaret

// A name and password in a URL ("http://user:password@host/", or "user:password@host/" typed
// without its scheme): they never reach the log, and a URL that carries them never reaches a
// command line. Text is read as stretches between "/" (so what follows "://" is one): in a
// stretch, the user part ends at its last "@" (or "%40") and the password begins at its first
// ":". Blanks and every other byte belong to the stretch, so a password with blanks or odd
// characters is masked whole; a line's own "KIND: " opening is no name.
#pragma once

#include <string>
#include <string_view>

namespace lumaret {

// The text with the password of every user part in it shown as "***" ("user:***@"); in one
// pass, so a log line keeps everything else as it was, query strings included.
std::string MaskPasswords(std::string_view text);

// Whether a URL carries a name (and perhaps a password) before a host, by the same reading:
// such a URL goes to the downloader in a file, never on its command line.
bool HasCredentials(std::string_view url);

// Whether a URL text has a name and password but no scheme ("alice:pw@host/"): no URL at all,
// refused before anything is fetched.
bool IsLoginWithoutScheme(std::string_view text);

}  // namespace lumaret

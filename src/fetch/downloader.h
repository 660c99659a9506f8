// Fetching a URL with the configured downloader (driven with GNU Wget's options) into the work
// folder, and separating its response.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/operator_log.h"
#include "common/result.h"
#include "common/settings_table.h"
#include "process/process_runner.h"

namespace lumaret {

// The response file may hold its header block on top of the body.
inline constexpr std::uintmax_t kHeaderRoom = std::uintmax_t{64} * 1024;

struct FetchSettings {
  std::string DownloaderPath;
  std::string WorkFolder;
  bool Protocol19 = true;
  std::chrono::milliseconds timeout{kDefaultDownloaderTimeout};
  // A body above this size is refused; the downloader is stopped as soon as its response file
  // outgrows it (with kHeaderRoom).
  std::uintmax_t maxBody = kDefaultMaxBody;
  // [fetch] arguments: the operator's own downloader options, placed before "--".
  std::vector<std::string> extraArguments = {};
  // [fetch] user_agent: sent instead of the protocol's agent when not empty.
  std::string userAgent = {};
  // [fetch] accept_language: the Accept-Language header's value; empty: no such header.
  std::string acceptLanguage = {};
  // [fetch] cookies: the downloader loads and saves kCookieFile, session cookies included.
  bool cookies = false;
  // [fetch] refusals: an answer with an error status is kept, so that what it says can be read.
  bool refusals = false;
};

struct FetchedBody {
  std::string ContentType;  // "text/plain" when the body starts with "!"
  std::string charset;      // the header's charset parameter; empty when it gave none
  std::string body;
  std::int32_t SizeBefore = 0;
  // The URL the downloader fetched last, when it reported one other than CurrentURL (it followed
  // a redirect); empty otherwise.
  std::string finalUrl;
  // Set when the downloader failed and the body is shorter than its declared Content-Length:
  // the short note the delivered page ends with. Empty for a whole page.
  std::string incompleteNote;
  // The status line's code and the Retry-After field, for telling a refusal (0, empty: none).
  int httpStatus = 0;
  std::string retryAfter;
};

// Why a fetch failed, and what the server's answer was where that helps the handheld on.
struct FetchFailure {
  std::string message;  // the reason, in words
  // The downloader could not reach the server (GNU Wget's exit code 4).
  bool unreachable = false;
  // With refusals on, the server's own answer when it came with an error status (403, 404 ...).
  std::optional<FetchedBody> errorAnswer;
};

// "DozivuZir/1.9" under protocol 1.9, "ZazozuRIR/1.1" otherwise.
std::string UserAgent(bool Protocol19);

// --save-headers, --output-document=<WorkFolder>temp.bin, --user-agent=<agent> (the setting's, or
// the protocol's), then as the settings ask --header=Accept-Language: <languages>, the cookie
// options (--load-cookies=, --save-cookies=<WorkFolder>cookies.txt, --keep-session-cookies) and
// --content-on-error, the extra arguments, then --, URL; or, when the URL is to go in a file,
// --input-file=<WorkFolder>url.txt instead of them. Each is one whole argument.
std::vector<std::string> DownloaderArguments(const FetchSettings& settings,
                                             const std::string& CurrentURL, bool urlInFile = false);

// Deletes the old "temp.bin" and "temp2.bin", runs the downloader (a URL with a name and
// password reaches it through "url.txt", readable by the user alone and removed after the run)
// under a fixed message locale while it watches the response grow, logs "REDIRECTED TO: URL" when
// its report names another final URL, scans the response, writes the body to "temp2.bin" and logs
// "SIZE BEFORE: n". A failure carries its reason, in words; the downloader's exit code and last
// error lines go to the log, decoded from the system's character set. A response past the limit is
// deleted and fails naming the limit. A page cut short is logged with a WARNING line and marked in
// FetchedBody::incompleteNote. With cookies on, the cookie file is made (readable by its owner
// alone) before the run when there is none, and kept so after it. With refusals on, an answer
// with an error status fails as it would without its body, and carries it.
using FetchResult = Result<FetchedBody, FetchFailure>;
FetchResult Fetch(const FetchSettings& settings, const std::string& CurrentURL,
                  ProcessRunner& runner, OperatorLog& log);

// Removes the cookie file: the next fetch starts with no cookies.
Status ForgetCookies(const FetchSettings& settings);

}  // namespace lumaret

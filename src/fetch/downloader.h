// Fetching a URL with the configured downloader (driven with GNU Wget's options) into the work
// folder, and separating its response.
#pragma once

#include <chrono>
#include <cstdint>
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
};

// "DozivuZir/1.9" under protocol 1.9, "ZazozuRIR/1.1" otherwise.
std::string UserAgent(bool Protocol19);

// --save-headers, --output-document=<WorkFolder>temp.bin, --user-agent=<agent>, the extra
// arguments, then --, URL; or, when the URL is to go in a file, --input-file=<WorkFolder>url.txt
// instead of them.
std::vector<std::string> DownloaderArguments(const FetchSettings& settings,
                                             const std::string& CurrentURL, bool urlInFile = false);

// Deletes the old "temp.bin" and "temp2.bin", runs the downloader (a URL with a name and
// password reaches it through "url.txt", readable by the user alone and removed after the run)
// under a fixed message locale while it watches the response grow, logs "REDIRECTED TO: URL" when
// its report names another final URL, scans the response, writes the body to "temp2.bin" and logs
// "SIZE BEFORE: n". A failure carries its reason, in words; the downloader's exit code and last
// error lines go to the log, decoded from the system's character set. A response past the limit is
// deleted and fails naming the limit. A page cut short is logged with a WARNING line and marked in
// FetchedBody::incompleteNote.
Result<FetchedBody> Fetch(const FetchSettings& settings, const std::string& CurrentURL,
                          ProcessRunner& runner, OperatorLog& log);

}  // namespace lumaret

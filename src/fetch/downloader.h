// Fetching a URL with the configured downloader (driven with GNU Wget's options) into the work
// folder, and separating its response.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/operator_log.h"
#include "common/result.h"
#include "process/process_runner.h"

namespace lumaret {

struct FetchSettings {
  std::string DownloaderPath;
  std::string WorkFolder;
  bool Protocol19 = true;
  std::chrono::milliseconds timeout{120000};
};

struct FetchedBody {
  std::string ContentType;  // "text/plain" when the body starts with "!"
  std::string charset;      // the header's charset parameter; empty when it gave none
  std::string body;
  std::int32_t SizeBefore = 0;
  // The URL the downloader fetched last, when it reported one other than CurrentURL (it followed
  // a redirect); empty otherwise.
  std::string finalUrl;
};

// "DozivuZir/1.9" under protocol 1.9, "ZazozuRIR/1.1" otherwise.
std::string UserAgent(bool Protocol19);

// --save-headers, --output-document=<WorkFolder>temp.bin, --user-agent=<agent>, --, URL.
std::vector<std::string> DownloaderArguments(const FetchSettings& settings,
                                             const std::string& CurrentURL);

// Deletes the old "temp.bin", runs the downloader under a fixed message locale, logs
// "REDIRECTED TO: URL" when its report names another final URL, scans the response, writes the
// body to "temp2.bin" and logs "SIZE BEFORE: n". A failure carries its reason, in words; the
// downloader's exit code and last error lines go to the log, decoded from the system's
// character set.
Result<FetchedBody> Fetch(const FetchSettings& settings, const std::string& CurrentURL,
                          ProcessRunner& runner, OperatorLog& log);

}  // namespace lumaret

#include "fetch/downloader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "common/system_text.h"
#include "common/work_files.h"
#include "fetch/downloader_report.h"
#include "fetch/header_scan.h"

namespace lumaret {
namespace {

// What an exit code of the downloader means, in GNU Wget's numbering, for the handheld's page.
constexpr std::string_view kExitMeanings[] = {
    "the downloader ended without saving one",         // 0
    "the downloader failed",                           // 1
    "the downloader did not take its options",         // 2
    "the downloader could not write its file",         // 3
    "the server could not be reached",                 // 4: refused, unknown host, timed out
    "the server's certificate could not be verified",  // 5
    "the server asked for a name and password",        // 6
    "the server's answer broke the protocol",          // 7
    "the server answered with an error",               // 8: 404, 500 and the like
};

std::string_view ExitMeaning(int exitCode) {
  constexpr auto kKnown = static_cast<int>(std::size(kExitMeanings));
  return exitCode >= 0 && exitCode < kKnown ? kExitMeanings[exitCode] : kExitMeanings[1];
}

// The downloader's own account, for the operator: its exit code and last error lines.
void LogDownloader(OperatorLog& log, const RunOutcome& outcome) {
  if (outcome.failure.empty()) {
    log.AppendToLog("DOWNLOADER EXIT CODE: " + std::to_string(outcome.exitCode) +
                    (outcome.crashed ? " (ended by a signal)" : ""));
  }
  std::size_t start = 0;
  const std::string tail = SystemTextToWindows1250(outcome.stderrTail);
  while (start < tail.size()) {
    std::size_t end = tail.find('\n', start);
    if (end == std::string::npos) end = tail.size();
    log.AppendToLog("DOWNLOADER: " + tail.substr(start, end - start));
    start = end + 1;
  }
}

std::string LastLine(const std::string& text) {
  const std::size_t lf = text.rfind('\n');
  return lf == std::string::npos ? text : text.substr(lf + 1);
}

}  // namespace

std::string UserAgent(bool Protocol19) { return Protocol19 ? "DozivuZir/1.9" : "ZazozuRIR/1.1"; }

std::vector<std::string> DownloaderArguments(const FetchSettings& settings,
                                             const std::string& CurrentURL) {
  return {
      "--save-headers",
      "--output-document=" + settings.WorkFolder + std::string(kResponseFile),
      "--user-agent=" + UserAgent(settings.Protocol19),
      // Everything after "--" is a URL, so one that begins with '-' is never read as an option.
      "--",
      CurrentURL,
  };
}

Result<FetchedBody> Fetch(const FetchSettings& settings, const std::string& CurrentURL,
                          ProcessRunner& runner, OperatorLog& log) {
  const std::string responsePath = settings.WorkFolder + std::string(kResponseFile);
  const std::string bodyPath = settings.WorkFolder + std::string(kBodyFile);

  // A failed download must never serve the previous request's response.
  std::error_code removeError;
  std::filesystem::remove(responsePath, removeError);
  if (removeError) {
    return Error{
        SystemReason("cannot delete the old response file " + responsePath, removeError.value())};
  }

  DownloaderReport report;
  const RunOutcome outcome = runner.ShellAndWait(
      Command{settings.DownloaderPath, DownloaderArguments(settings, CurrentURL),
              kDownloaderEnvironment,
              [&report](std::string_view line, bool whole) { report.Line(line, whole); }},
      settings.timeout);
  std::optional<std::string> finalUrl = report.FinalUrl();
  if (finalUrl == CurrentURL) finalUrl.reset();
  if (finalUrl) log.AppendToLog("REDIRECTED TO: " + *finalUrl);
  if (!outcome.ok()) {
    LogDownloader(log, outcome);
    return Error{"the downloader " + outcome.failure};
  }

  const Result<std::string> response = ReadWholeFile(responsePath);
  Result<ResponseHead> head =
      response ? ScanResponseHeaders(*response) : Result<ResponseHead>(Error{"no response"});
  if (!head) {
    LogDownloader(log, outcome);
    std::string reason = "no response: " + std::string(ExitMeaning(outcome.exitCode)) +
                         " (downloader exit code " + std::to_string(outcome.exitCode);
    if (!outcome.stderrTail.empty()) {
      reason += ": " + SystemTextToWindows1250(LastLine(outcome.stderrTail));
    }
    return Error{reason + ")"};
  }

  FetchedBody fetched;
  fetched.body = response->substr(head->bodyStart);
  if (fetched.body.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return Error{"the body of " + std::to_string(fetched.body.size()) + " bytes is too large"};
  }
  if (!WriteWholeFile(bodyPath, {fetched.body}))
    return Error{"cannot write the body file " + bodyPath};
  fetched.ContentType = IsPageMarkup(fetched.body) ? "text/plain" : std::move(head->ContentType);
  fetched.charset = std::move(head->charset);
  fetched.SizeBefore = static_cast<std::int32_t>(fetched.body.size());
  if (finalUrl) fetched.finalUrl = *finalUrl;
  log.AppendToLog("SIZE BEFORE: " + std::to_string(fetched.SizeBefore));
  return fetched;
}

}  // namespace lumaret

#include "fetch/downloader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/credentials.h"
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

constexpr int kExitNetworkFailure = 4;
// A status from here on is an error: 4xx the client's, 5xx the server's.
constexpr int kFirstErrorStatus = 400;

// A failure with its reason alone.
FetchFailure Fail(std::string message) { return FetchFailure{std::move(message), false, {}}; }

std::string_view ExitMeaning(int exitCode) {
  constexpr auto kKnown = static_cast<int>(std::size(kExitMeanings));
  return exitCode >= 0 && exitCode < kKnown ? kExitMeanings[exitCode] : kExitMeanings[1];
}

// The downloader's own account, for the operator: its exit code and last error lines.
void LogDownloader(OperatorLog& log, const RunOutcome& outcome) {
  if (outcome.ok()) {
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

std::string TooLarge(std::uintmax_t maxBody) {
  return "the page is larger than the limit of " + std::to_string(maxBody) +
         " bytes ([limits] max_body)";
}

// wget reads its input file a line at a time: a URL that holds a line break cannot be written.
Status WriteUrlFile(const std::string& path, std::string_view url) {
  if (url.find_first_of("\r\n") != std::string_view::npos)
    return Error{"a URL with a name and password cannot hold a line break"};
  if (Status written = WriteWorkFile(path, {url, "\n"}, WorkFileReaders::kOwnerOnly); !written)
    return Error{"cannot write the downloader's input file " + path + ": " + written.error()};
  return Status::Ok();
}

}  // namespace

std::string UserAgent(bool Protocol19) { return Protocol19 ? "DozivuZir/1.9" : "ZazozuRIR/1.1"; }

std::vector<std::string> DownloaderArguments(const FetchSettings& settings,
                                             const std::string& CurrentURL, bool urlInFile) {
  std::vector<std::string> arguments = {
      "--save-headers",
      "--output-document=" + settings.WorkFolder + std::string(kResponseFile),
      "--user-agent=" +
          (settings.userAgent.empty() ? UserAgent(settings.Protocol19) : settings.userAgent),
  };
  if (!settings.acceptLanguage.empty()) {
    arguments.push_back("--header=Accept-Language: " + settings.acceptLanguage);
  }
  if (settings.cookies) {
    const std::string cookies = settings.WorkFolder + std::string(kCookieFile);
    arguments.push_back("--load-cookies=" + cookies);
    arguments.push_back("--save-cookies=" + cookies);
    arguments.push_back("--keep-session-cookies");
  }
  // An answer with an error status is saved too, so that a refusal can be told from it.
  if (settings.refusals) arguments.emplace_back("--content-on-error");
  arguments.insert(arguments.end(), settings.extraArguments.begin(), settings.extraArguments.end());
  if (urlInFile) {
    arguments.push_back("--input-file=" + settings.WorkFolder + std::string(kSecretUrlFile));
    return arguments;
  }
  // Everything after "--" is a URL, so one that begins with '-' is never read as an option.
  arguments.push_back("--");
  arguments.push_back(CurrentURL);
  return arguments;
}

Status ForgetCookies(const FetchSettings& settings) {
  const std::string path = settings.WorkFolder + std::string(kCookieFile);
  if (Status removed = RemoveWorkFile(path); !removed) {
    return Error{"cannot delete the cookie file " + path + ": " + removed.error()};
  }
  return Status::Ok();
}

FetchResult Fetch(const FetchSettings& settings, const std::string& CurrentURL,
                  ProcessRunner& runner, OperatorLog& log) {
  const std::string responsePath = settings.WorkFolder + std::string(kResponseFile);
  const std::string bodyPath = settings.WorkFolder + std::string(kBodyFile);
  const std::string urlPath = settings.WorkFolder + std::string(kSecretUrlFile);

  // A failed download must never serve the previous request's response, and the previous body
  // must not hold its room while the next one arrives.
  if (Status removed = RemoveWorkFile(responsePath); !removed) {
    return Fail("cannot delete the old response file " + responsePath + ": " + removed.error());
  }
  if (Status removed = RemoveWorkFile(bodyPath); !removed) {
    return Fail("cannot delete the old body file " + bodyPath + ": " + removed.error());
  }

  // A URL with a name and password goes to the downloader in a file of the user's alone: a
  // command line is there for every local user to read. The URL stays whole, so the downloader
  // gives the password to its host alone, never to one a redirect leads to.
  // The downloader would make the cookie file readable by everyone.
  const std::string cookiePath = settings.WorkFolder + std::string(kCookieFile);
  if (settings.cookies) {
    std::error_code absent;
    if (std::filesystem::symlink_status(cookiePath, absent).type() ==
        std::filesystem::file_type::not_found) {
      if (Status made = WriteWorkFile(cookiePath, {}, WorkFileReaders::kOwnerOnly); !made) {
        return Fail("cannot make the cookie file " + cookiePath + ": " + made.error());
      }
    }
  }

  const bool urlInFile = HasCredentials(CurrentURL);
  if (urlInFile) {
    if (Status written = WriteUrlFile(urlPath, CurrentURL); !written) return Fail(written.error());
  }
  DownloaderReport report;
  Command command{settings.DownloaderPath, DownloaderArguments(settings, CurrentURL, urlInFile),
                  kDownloaderEnvironment,
                  [&report](std::string_view line, bool whole) { report.Line(line, whole); }};
  // The watch stops a response that outgrows the limit while it arrives; the file size limit
  // is the system's own stop for one that grows faster than the watch looks.
  const std::uintmax_t responseLimit = settings.maxBody + kHeaderRoom;
  command.maxFileBytes = responseLimit + 1;
  command.watch = [&responsePath, &settings, responseLimit] {
    return WorkFileSize(responsePath) > responseLimit ? TooLarge(settings.maxBody) : std::string();
  };
  const RunOutcome outcome = runner.ShellAndWait(command, settings.timeout);
  if (urlInFile) (void)RemoveWorkFile(urlPath);
  if (settings.cookies) {
    if (Status restricted = RestrictWorkFile(cookiePath); !restricted) {
      return Fail("cannot keep the cookie file " + cookiePath +
                  " to its owner: " + restricted.error());
    }
  }
  // Empty unless the downloader followed a redirect.
  std::string finalUrl = report.FinalUrl().value_or(std::string());
  if (finalUrl == CurrentURL) finalUrl.clear();
  if (!finalUrl.empty()) log.AppendToLog("REDIRECTED TO: " + finalUrl);
  const auto refuseTooLarge = [&] {
    // The refused response is not kept: it would hold its room until the next request.
    (void)RemoveWorkFile(responsePath);
    return Fail(TooLarge(settings.maxBody));
  };
  if (WorkFileSize(responsePath) > responseLimit) return refuseTooLarge();
  if (!outcome.ok()) {
    LogDownloader(log, outcome);
    return Fail("the downloader " + outcome.failure->Text());
  }

  Result<std::string> response = ReadWorkFile(responsePath, responseLimit);
  std::error_code absent;
  if (!response && std::filesystem::symlink_status(responsePath, absent).type() !=
                       std::filesystem::file_type::not_found) {
    LogDownloader(log, outcome);
    return Fail("cannot read the response file " + responsePath + ": " + response.error());
  }
  Result<ResponseHead> head =
      response ? ScanResponseHeaders(*response) : Result<ResponseHead>(Error{"no response"});
  // An answer with an error status is there only because refusals are on: the request fails as
  // it would have without it, and the answer goes with the failure.
  const bool errorAnswer = head && head->status >= kFirstErrorStatus;
  if (!head || errorAnswer) {
    LogDownloader(log, outcome);
    std::string reason = "no response: " + std::string(ExitMeaning(outcome.exitCode)) +
                         " (downloader exit code " + std::to_string(outcome.exitCode);
    if (!outcome.stderrTail.empty()) {
      reason += ": " + SystemTextToWindows1250(LastLine(outcome.stderrTail));
    }
    FetchFailure failure{reason + ")", outcome.exitCode == kExitNetworkFailure, std::nullopt};
    if (errorAnswer) {
      FetchedBody& answer = failure.errorAnswer.emplace();
      answer.body = std::move(*response);
      answer.body.erase(0, head->bodyStart);
      answer.ContentType = std::move(head->ContentType);
      answer.charset = std::move(head->charset);
      answer.SizeBefore = static_cast<std::int32_t>(
          std::min<std::size_t>(answer.body.size(), std::numeric_limits<std::int32_t>::max()));
      answer.httpStatus = head->status;
      answer.retryAfter = std::move(head->retryAfter);
    }
    return failure;
  }

  // The body stays where it was read, in the one buffer sized for the whole response.
  FetchedBody fetched;
  fetched.body = std::move(*response);
  fetched.body.erase(0, head->bodyStart);
  if (fetched.body.size() > settings.maxBody ||
      fetched.body.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return refuseTooLarge();
  }
  if (Status written = WriteWorkFile(bodyPath, {fetched.body}); !written) {
    return Fail("cannot write the body file " + bodyPath + ": " + written.error());
  }
  if (outcome.exitCode != 0 && head->contentLength && fetched.body.size() < *head->contentLength) {
    const std::string counts =
        std::to_string(fetched.body.size()) + " of " + std::to_string(*head->contentLength);
    log.AppendToLog("WARNING: incomplete page (" + counts + " bytes; downloader exit code " +
                    std::to_string(outcome.exitCode) + ")");
    fetched.incompleteNote = "<p>[Incomplete page: " + counts + " bytes]";
  }
  fetched.ContentType = ServedContentType(fetched.body, std::move(head->ContentType));
  fetched.charset = std::move(head->charset);
  fetched.SizeBefore = static_cast<std::int32_t>(fetched.body.size());
  fetched.finalUrl = std::move(finalUrl);
  fetched.httpStatus = head->status;
  fetched.retryAfter = std::move(head->retryAfter);
  log.AppendToLog("SIZE BEFORE: " + std::to_string(fetched.SizeBefore));
  return fetched;
}

}  // namespace lumaret

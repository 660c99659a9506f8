#include "fetch/downloader.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

#include "common/work_files.h"
#include "fetch/downloader_report.h"
#include "fetch/header_scan.h"

namespace lumaret {
namespace {

std::string SystemReason(const std::error_code& error) { return error.message(); }

// The downloader's own account, for the operator: its exit code and last error lines.
void LogDownloader(OperatorLog& log, const RunOutcome& outcome) {
  if (outcome.failure.empty()) {
    log.AppendToLog("DOWNLOADER EXIT CODE: " + std::to_string(outcome.exitCode) +
                    (outcome.crashed ? " (ended by a signal)" : ""));
  }
  std::size_t start = 0;
  const std::string& tail = outcome.stderrTail;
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

// Reads the whole file; empty when it cannot be opened. In blocks into a string sized once: read a
// character at a time, a 200 MB response kept the proxy busy for seconds (half a minute in a
// sanitizer build) before the handheld heard anything.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
  if (!sizeError) bytes.reserve(static_cast<std::size_t>(size));
  constexpr std::size_t kBlock = 64 * 1024;
  std::string block(kBlock, '\0');
  while (in.read(block.data(), static_cast<std::streamsize>(kBlock)) || in.gcount() > 0) {
    bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

Status WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) return Error{"cannot write the body file " + path};
  return Status::Ok();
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
    return Error{"cannot delete the old response file " + responsePath + ": " +
                 SystemReason(removeError)};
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

  const std::optional<std::string> response = ReadWholeFile(responsePath);
  Result<ResponseHead> head =
      response ? ScanResponseHeaders(*response) : Result<ResponseHead>(Error{"no response"});
  if (!head) {
    LogDownloader(log, outcome);
    std::string reason = "no response (downloader exit code " + std::to_string(outcome.exitCode);
    if (!outcome.stderrTail.empty()) reason += ": " + LastLine(outcome.stderrTail);
    return Error{reason + ")"};
  }

  FetchedBody fetched;
  fetched.Body = response->substr(head->bodyStart);
  if (fetched.Body.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return Error{"the body of " + std::to_string(fetched.Body.size()) + " bytes is too large"};
  }
  if (Status written = WriteWholeFile(bodyPath, fetched.Body); !written) {
    return Error{written.error()};
  }
  fetched.ContentType = IsPageMarkup(fetched.Body) ? "text/plain" : std::move(head->ContentType);
  fetched.Charset = std::move(head->Charset);
  fetched.SizeBefore = static_cast<std::int32_t>(fetched.Body.size());
  if (finalUrl) fetched.FinalURL = *finalUrl;
  log.AppendToLog("SIZE BEFORE: " + std::to_string(fetched.SizeBefore));
  return fetched;
}

}  // namespace lumaret

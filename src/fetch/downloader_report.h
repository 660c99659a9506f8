// What the downloader says on its error output about the URLs it requested. wget, run under the
// fixed message locale of kDownloaderEnvironment, starts every request with a line
// "--YYYY-MM-DD HH:MM:SS--  URL" ("--...--  (try: 2)  URL" on a retry), URL as it sent it:
// escaped, without a fragment, a password shown as "*password*". The first such URL is the one
// asked for, the last the one it really fetched last.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// The downloader's messages in one fixed language and form, whatever the operator's locale.
inline const std::vector<std::string> kDownloaderEnvironment = {"LC_ALL=C"};

// The URL of a request line of the report; empty for any other line.
std::string_view RequestedUrl(std::string_view line);

class DownloaderReport {
 public:
  // One line of the error output; whole is false for a line that came cut.
  void Line(std::string_view line, bool whole);

  // The URL requested last, when it differs from the first one (a redirect was followed) and
  // can be used as it stands; nothing when the report named no redirect or nothing usable.
  std::optional<std::string> FinalUrl() const;

 private:
  std::string m_first;
  std::string m_last;
  bool m_lastKnown = true;
};

}  // namespace lumaret

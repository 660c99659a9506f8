#include "fetch/downloader_report.h"

#include "common/ascii.h"

namespace lumaret {
namespace {

constexpr std::string_view kRequestStart = "--";
constexpr std::string_view kRequestEnd = "--  ";
constexpr std::string_view kRetryStart = "(try:";
constexpr std::string_view kRetryEnd = ")  ";
// How wget shows a URL's password; such a URL cannot be asked for again.
constexpr std::string_view kHiddenPassword = "*password*";

// "YYYY-MM-DD HH:MM:SS", digits where the pattern has a 9.
bool IsTimeStamp(std::string_view text) {
  constexpr std::string_view kPattern = "9999-99-99 99:99:99";
  if (text.size() != kPattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kPattern[i] == '9' ? !IsDigit(text[i]) : text[i] != kPattern[i]) return false;
  }
  return true;
}

// "scheme://" then something, and no byte a URL on one report line cannot hold.
bool IsUsableUrl(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == 0 || colon == std::string_view::npos || colon + 3 == url.size()) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsSchemeCharacter(url[i])) return false;
  }
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return url.find(kHiddenPassword) == std::string_view::npos;
}

}  // namespace

std::string_view RequestedUrl(std::string_view line) {
  if (!line.starts_with(kRequestStart)) return {};
  line.remove_prefix(kRequestStart.size());
  const std::size_t end = line.find(kRequestEnd);
  if (end == std::string_view::npos || !IsTimeStamp(line.substr(0, end))) return {};
  line.remove_prefix(end + kRequestEnd.size());
  if (line.starts_with(kRetryStart)) {
    const std::size_t retryEnd = line.find(kRetryEnd);
    if (retryEnd == std::string_view::npos) return {};
    line.remove_prefix(retryEnd + kRetryEnd.size());
  }
  return line;
}

void DownloaderReport::Line(std::string_view line, bool whole) {
  const std::string_view url = RequestedUrl(line);
  if (url.empty()) return;
  if (!whole) {
    // A request line that came cut names some URL, but not which one.
    m_lastKnown = false;
    return;
  }
  if (m_first.empty()) m_first = url;
  m_last = url;
  m_lastKnown = true;
}

std::optional<std::string> DownloaderReport::FinalUrl() const {
  if (!m_lastKnown || m_last == m_first || !IsUsableUrl(m_last)) return std::nullopt;
  return m_last;
}

}  // namespace lumaret

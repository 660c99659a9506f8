/*
 * Turns an abandoned prompt into one log line and a stored reason, and cuts log text into lines at
 * CR LF.
 */
#include "app/operator_front.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

void OperatorFront::LogPromptCancelled(bool stopped) {
  // Rounded up, so a limit of 1500 ms reads as "2 s" and one of 1 ms does not read as "0 s".
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(m_promptLimits.timeout).count();
  LogPromptCancelled(stopped ? std::string("Lumaret is ending")
                             : "no answer within " + std::to_string(seconds) + " s");
}

void OperatorFront::LogPromptCancelled(const std::string& reason) {
  m_cancelReason = reason;
  OperatorLog& log = m_promptLimits.log != nullptr ? *m_promptLimits.log : *this;
  log.AppendToLog("PROMPT CANCELLED: " + reason);
}

std::vector<std::string_view> SplitLogText(std::string_view Text) {
  constexpr std::string_view kCrLf = "\r\n";
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = Text.find(kCrLf, start);
    // Each view points into the caller's buffer, which must outlive the result.
    lines.push_back(Text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + kCrLf.size();
  }
}

}  // namespace lumaret

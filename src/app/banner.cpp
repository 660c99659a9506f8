/*
 * Words the program's banner and records why a prompt was cancelled; the overload taking a flag
 * builds the reason and hands it to the one taking text, which stores and logs it.
 */
#include "app/operator_front.h"
#include "common/version.h"

namespace lumaret {

void OperatorFront::LogPromptCancelled(bool stopped) {
  // Rounds up, so a limit of 1500 ms is reported as 2 s.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(m_promptLimits.timeout).count();
  LogPromptCancelled(stopped ? std::string("Lumaret is ending")
                             : "no answer within " + std::to_string(seconds) + " s");
}

// Pass a std::string: a bare literal would convert to bool and pick the other overload.
void OperatorFront::LogPromptCancelled(const std::string& reason) {
  m_cancelReason = reason;
  OperatorLog& log = m_promptLimits.log != nullptr ? *m_promptLimits.log : *this;
  log.AppendToLog("PROMPT CANCELLED: " + reason);
}

namespace {
constexpr char kProduct[] = "Lumaret ";
constexpr char kBy[] = " by ";
constexpr char kCredit[] = "the Lumaret developers";
constexpr char kReleased[] = "Released on ";
}  // namespace

std::string Banner(std::string_view home) {
  return std::string(kProduct) + kReleaseName + kBy + kCredit + "\r\n" + kReleased + kReleaseDate +
         "\r\n" + std::string(home);
}

}  // namespace lumaret

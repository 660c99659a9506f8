#include "app/operator_front.h"

#include <chrono>
#include <string>

namespace lumaret {

void OperatorFront::LogPromptCancelled(bool stopped) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(m_promptLimits.timeout).count();
  OperatorLog& log = m_promptLimits.log != nullptr ? *m_promptLimits.log : *this;
  log.AppendToLog(stopped ? std::string("PROMPT CANCELLED: Lumaret is ending")
                          : "PROMPT CANCELLED: no answer within " + std::to_string(seconds) + " s");
}

}  // namespace lumaret

#include "app/log_sink.h"

#include <string>
#include <utility>

#include "common/credentials.h"

namespace lumaret {

void LogSink::EndRepeats() {
  if (m_repeats == 0) return;
  const long long repeats = std::exchange(m_repeats, 0);
  m_next.AppendToLog("REPEATED: " + std::to_string(repeats) +
                     (repeats == 1 ? " more time" : " more times"));
}

void LogSink::AppendToLog(std::string_view What) {
  std::string line = MaskPasswords(What);
  const Clock::TimePoint now = m_clock.Now();
  if (!m_last.empty() && line == m_last && now - m_lastWrittenAt < kRepeatWindow) {
    ++m_repeats;
    return;
  }
  EndRepeats();
  m_next.AppendToLog(line);
  m_last = std::move(line);
  m_lastWrittenAt = now;
}

void LogSink::Clear() {
  EndRepeats();
  m_last.clear();
  m_next.Clear();
}

void LogSink::SetLogText(std::string_view Text) {
  EndRepeats();
  m_last.clear();
  m_next.SetLogText(MaskPasswords(Text));
}

void LogSink::ShowFatal(const std::string& message, const std::string& detail) {
  EndRepeats();
  m_next.ShowFatal(MaskPasswords(message), MaskPasswords(detail));
}

std::string LogSink::AskAbsoluteUrl() {
  EndRepeats();
  m_last.clear();
  return m_next.AskAbsoluteUrl();
}

void LogSink::SetPromptLimits(PromptLimits limits) {
  limits.log = this;
  m_next.SetPromptLimits(std::move(limits));
}

}  // namespace lumaret

// Where every log line leaves the proxy, in front of the window, the console and the log file:
// passwords in URLs are masked here, once for every line (common/credentials.h), and a line
// repeated within a second is counted instead of written each time, so that a flood from the line
// cannot grow the log at its own rate.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "app/operator_front.h"
#include "common/clock.h"

namespace lumaret {

// A copy of the line written last that comes sooner than this after it is counted, not written.
inline constexpr std::chrono::seconds kRepeatWindow{1};

class LogSink : public OperatorFront {
 public:
  LogSink(OperatorFront& next, Clock& clock) : m_next(next), m_clock(clock) {}
  ~LogSink() override { EndRepeats(); }
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  void AppendToLog(std::string_view What) override;
  void Clear() override;
  void SetLogText(std::string_view Text) override;
  void ShowFatal(const std::string& message, const std::string& detail) override;
  std::string AskAbsoluteUrl() override;
  std::string PromptCancelReason() const override { return m_next.PromptCancelReason(); }
  // The prompt's cancel line comes back here, so it is masked and ends a run of repeats too.
  void SetPromptLimits(PromptLimits limits) override;

 private:
  // A run of repeats ends when another line comes, when a copy comes kRepeatWindow or later after
  // the one written last (it is written again), when the log is emptied or replaced, before the
  // prompt and before a message that ends the program, and when Lumaret ends. Then, if copies
  // were counted, "REPEATED: N more times" (N the copies not written) follows the line.
  void EndRepeats();

  OperatorFront& m_next;
  Clock& m_clock;
  std::string m_last;  // the line written last, masked; empty after the log was emptied
  Clock::TimePoint m_lastWrittenAt{};
  long long m_repeats = 0;
};

}  // namespace lumaret

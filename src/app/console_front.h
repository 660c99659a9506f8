// The operator's side without a window: every log line goes to standard output in UTF-8 as it
// is appended, the prompt reads one line of standard input (within its limits), fatal messages go
// to standard error.
// A reader that stops reading makes lines be dropped, never the proxy wait (app/log_output.h); a
// log that can no longer be written (a closed pipe) is reported once on standard error.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "app/log_output.h"
#include "app/operator_front.h"

namespace lumaret {

class ConsoleFront : public OperatorFront {
 public:
  // Yield runs after every appended line (the event loop's one pass); it may be empty.
  // in: the file descriptor the prompt reads.
  ConsoleFront(std::FILE* out, std::FILE* err, int in, std::function<void()> Yield);

  void AppendToLog(std::string_view What) override;
  // The console cannot take lines back: an emptied log shows as one empty line.
  void Clear() override;
  void SetLogText(std::string_view Text) override;
  void ShowFatal(const std::string& message, const std::string& detail) override;
  std::string AskAbsoluteUrl() override;

 private:
  void PrintLine(std::string_view What);
  // Writes to the log's descriptor; the first failure is reported on the error stream and every
  // later write is skipped.
  void Write(std::string_view text);

  std::FILE* m_err;
  int m_in;
  std::function<void()> m_yield;
  LogOutput m_output;
  bool m_logLost = false;
};

}  // namespace lumaret

// `[app] log_file=PATH`: a copy of the operator's log that outlives the window. Every line is
// appended as one write, in UTF-8 with the control characters made visible, after its local
// time (ISO 8601, with the offset from UTC) and the number of the request it belongs to (0
// before the first). The file is opened once in append mode, so logrotate's copytruncate may
// empty it at any time. It must be a regular file of the user's own, reached without a link, and
// is made readable by its owner only; a write never waits (app/log_output.h). What the window or
// the console shows does not change.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/log_output.h"
#include "app/operator_front.h"
#include "common/result.h"

namespace lumaret {

class LoggedFront : public OperatorFront {
 public:
  // Opens path for appending; the error names it and says why (the system's reason, a link, not
  // a regular file, another user's).
  static Result<std::unique_ptr<LoggedFront>> Open(OperatorFront& shown, const std::string& path);
  ~LoggedFront() override;
  LoggedFront(const LoggedFront&) = delete;
  LoggedFront& operator=(const LoggedFront&) = delete;

  void AppendToLog(std::string_view What) override;
  void Clear() override;
  void SetLogText(std::string_view Text) override;
  void ShowFatal(const std::string& message, const std::string& detail) override;
  std::string AskAbsoluteUrl() override;
  std::string PromptCancelReason() const override { return m_shown.PromptCancelReason(); }
  // The wrapped front prompts; its cancel line comes back here, so the file has it too.
  void SetPromptLimits(PromptLimits limits) override;

 private:
  LoggedFront(OperatorFront& shown, int fd, std::string path);
  // Appends one line (8-bit text, or UTF-8 when utf8); a failure is told to the shown front.
  void Record(std::string_view line, bool utf8 = false);
  Status Stamped(std::string_view line, bool utf8);

  OperatorFront& m_shown;
  int m_fd;
  LogOutput m_output;
  std::string m_path;
  long long m_request = 0;
  bool m_failing = false;
};

}  // namespace lumaret

// What the operator sees and answers: the log, the prompt for an absolute URL, the banner and
// the messages that end the program. The window (frmGlavni) and the console are the two kinds.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/operator_log.h"
#include "common/settings_table.h"
#include "fetch/url_resolver.h"

namespace lumaret {

// How long the prompt for an absolute URL waits for the operator, and what ends it at once (the
// program is ending). Either counts as a cancel, as do the operator's cancel, an empty answer and
// the end of standard input: the empty text, and a "PROMPT CANCELLED: " line with the reason.
struct PromptLimits {
  std::chrono::milliseconds timeout{kDefaultPromptTimeout};
  std::function<bool()> stopRequested;  // empty: nothing ends the prompt early
  OperatorLog* log = nullptr;           // where the cancel is logged; empty: the front's own log
};

class OperatorFront : public OperatorLog, public OperatorPrompt {
 public:
  // A front that wraps another passes them on.
  virtual void SetPromptLimits(PromptLimits limits) { m_promptLimits = std::move(limits); }

  // Replaces the whole log with Text (lines joined by CR LF), as start-up does with the banner.
  virtual void SetLogText(std::string_view Text) = 0;
  // A message that ends the program (UTF-8). The window shows it in a modal box with the critical
  // icon and waits until it is dismissed; both kinds also write it to standard error, there
  // followed by detail (when not empty), which the box leaves out.
  virtual void ShowFatal(const std::string& message, const std::string& detail) = 0;

  std::string PromptCancelReason() const override { return m_cancelReason; }

 protected:
  bool PromptStopRequested() const {
    return m_promptLimits.stopRequested && m_promptLimits.stopRequested();
  }
  // The log line of a prompt that was given up at its time limit or by a stop.
  void LogPromptCancelled(bool stopped);
  // The log line of a prompt that gave no URL, and the reason kept for the handheld's page.
  void LogPromptCancelled(const std::string& reason);

  PromptLimits m_promptLimits;
  std::string m_cancelReason = "nothing was typed";
};

// The lines of a text given to SetLogText, split at each CR LF: a text that ends with CR LF ends
// with an empty line, as it does on the screen.
std::vector<std::string_view> SplitLogText(std::string_view Text);

// The banner: three lines joined by CR LF, no line end after the third.
std::string Banner(std::string_view home);

}  // namespace lumaret

// What the operator sees and answers: the log, the prompt for an absolute URL, the banner and
// the messages that end the program. The window (frmGlavni) and the console are the two kinds.
#pragma once

#include <string>
#include <string_view>

#include "common/operator_log.h"
#include "fetch/url_resolver.h"

namespace lumaret {

class OperatorFront : public OperatorLog, public OperatorPrompt {
 public:
  // Replaces the whole log with Text (lines joined by CR LF), as start-up does with the banner.
  virtual void SetLogText(std::string_view Text) = 0;
  // A message that ends the program (UTF-8). The window shows it in a modal box with the critical
  // icon and waits until it is dismissed; both kinds also write it to standard error, there
  // followed by detail (when not empty), which the box leaves out.
  virtual void ShowFatal(const std::string& message, const std::string& detail) = 0;
};

// The banner: three lines joined by CR LF, no line end after the third.
std::string Banner(std::string_view home);

}  // namespace lumaret

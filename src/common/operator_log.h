// The operator's running log: one line per AppendToLog, emptied at the start of every request.
// Lines are 8-bit Windows-1250 text without their line end; the window or the console decides
// how to show them.
#pragma once

#include <string_view>

namespace lumaret {

class OperatorLog {
 public:
  virtual ~OperatorLog() = default;
  // Adds one line (CR LF is the log's business, not the caller's). May let the window process
  // its pending events, so the log is seen to grow while a request is served.
  virtual void AppendToLog(std::string_view What) = 0;
  // Empties the log; done when a request arrives.
  virtual void Clear() = 0;
};

}  // namespace lumaret

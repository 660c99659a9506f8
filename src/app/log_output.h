// Where the operator's log lines go beyond the window (standard output, the log file), written so
// that a reader that stops reading never holds the proxy up: a line that the descriptor does not
// take within kLogStallLimit is dropped and counted, and while lines are being dropped none is
// waited for at all. A line is never split between readers: what a stall left of a line is
// finished before the next. The caller says "WARNING: N log lines were dropped" (TakeDropped)
// once the output flows again.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

inline constexpr std::chrono::milliseconds kLogStallLimit{200};

class LogOutput {
 public:
  // fd stays the caller's: it is neither made non-blocking nor closed here (standard output is
  // shared with whoever started the proxy).
  explicit LogOutput(int fd) : m_fd(fd) {}

  // Writes text (its line end included): written, or dropped and counted. An error when the
  // descriptor refuses it for good or for now (a closed pipe, a full disk), with the system's
  // reason.
  Status Write(std::string_view text);
  // True, with the count, once lines were dropped and the descriptor takes bytes again; the
  // count starts again from zero.
  bool TakeDropped(std::size_t& dropped);

 private:
  // Waits for room at most limit; false when there is none.
  bool WaitForRoom(std::chrono::milliseconds limit) const;
  // Writes what waits in m_pending; false when a stall or an error left some of it (an error
  // empties it and is kept in m_error).
  bool Flush(std::chrono::milliseconds limit);

  int m_fd;
  int m_error = 0;        // the errno value of the last write refused
  std::string m_pending;  // what a stall left of the last line taken
  std::size_t m_dropped = 0;
};

}  // namespace lumaret

// Running an outside program with an argument list and waiting for it, with a time limit. No
// command shell is involved: every argument reaches the program whole.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// Told each line of a program's error output as it comes, without its line end. A line longer
// than kMaxErrorLine comes cut to that length, with whole false.
using ErrorLineObserver = std::function<void(std::string_view line, bool whole)>;
inline constexpr std::size_t kMaxErrorLine = 64 * 1024;

struct Command {
  std::string Program;
  std::vector<std::string> Arguments;
  // "NAME=VALUE" entries that replace or add to the environment the program inherits.
  std::vector<std::string> Environment = {};
  ErrorLineObserver OnErrorLine = {};
};

struct RunOutcome {
  // Empty when the program ran to its end (whatever its exit code); otherwise why it did not:
  // it could not be started (with the system's reason), "timed out after N s" (then killed), or
  // "was stopped: Lumaret is ending" (killed on a stop signal).
  std::string failure;
  int exitCode = -1;
  bool crashed = false;  // ended by a signal
  std::string stderrTail;  // the last lines the program wrote on its error output
  bool ok() const { return failure.empty(); }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) = 0;
};

}  // namespace lumaret

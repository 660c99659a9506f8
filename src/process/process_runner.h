// Running an outside program with an argument list and waiting for it, with a time limit. No
// command shell is involved: every argument reaches the program whole. The downloader and the
// picture converter both run through this interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// Told each line of a program's error output as it comes, without its line end. A line longer
// than kMaxErrorLine comes cut to that length, with whole false.
using ErrorLineObserver = std::function<void(std::string_view line, bool whole)>;
inline constexpr std::size_t kMaxErrorLine = std::size_t{64} * 1024;

struct Command {
  std::string program;
  std::vector<std::string> arguments;
  // "NAME=VALUE" entries that replace or add to the environment the program inherits.
  std::vector<std::string> environment = {};
  ErrorLineObserver onErrorLine = {};
  // The largest file the program may write, in bytes; the system stops it at that size. 0: no
  // limit.
  std::uintmax_t maxFileBytes = 0;
  // Asked every few milliseconds while the program runs. A reason it returns stops the program
  // and becomes the run's failure; empty lets it go on.
  std::function<std::string()> watch = nullptr;
};

struct RunOutcome {
  // Empty when the program ran to its end (whatever its exit code); otherwise why it did not:
  // it could not be started (with the system's reason), "timed out after N s", "was stopped:
  // Lumaret is ending" (a stop request), or the reason its watch gave. A program that is
  // stopped gets SIGTERM, and SIGKILL when it has not ended within kStopGrace.
  std::string failure;
  int exitCode = -1;
  bool crashed = false;    // ended by a signal
  std::string stderrTail;  // the last lines the program wrote on its error output
  bool ok() const { return failure.empty(); }
};

// How long a program that is being stopped gets to end by itself (ImageMagick removes its pixel
// cache on SIGTERM) before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{2000};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Whatever the program leaves running in its process group when it ends, or when it is
  // stopped, is ended with it.
  virtual RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) = 0;
};

}  // namespace lumaret

// Running an outside program with an argument list and waiting for it, with a time limit. No
// command shell is involved: every argument reaches the program whole. The downloader and the
// picture converter both run through this interface, and the lean and article modes' parse runs
// in a bounded child through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "process/child_work.h"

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

// Why a program did not run to its end. A program that is stopped (a time limit, a stop request,
// its watch) gets SIGTERM, and SIGKILL when it has not ended within kStopGrace.
struct RunFailure {
  enum class Kind {
    kNotStarted,  // reason: the system's
    kTimedOut,    // limit: the one it had
    kStopped,     // Lumaret is ending
    kWatched,     // reason: the one its watch gave
  };
  Kind kind = Kind::kNotStarted;
  std::string program;
  std::string reason;
  std::chrono::milliseconds limit{0};

  static RunFailure NotStarted(std::string program, std::string reason) {
    return {Kind::kNotStarted, std::move(program), std::move(reason), {}};
  }
  static RunFailure TimedOut(std::chrono::milliseconds limit) {
    return {Kind::kTimedOut, {}, {}, limit};
  }
  static RunFailure Stopped() { return {Kind::kStopped, {}, {}, {}}; }
  static RunFailure Watched(std::string reason) {
    return {Kind::kWatched, {}, std::move(reason), {}};
  }

  // As the log and the failure page word it, after the program's role ("the downloader ..."):
  // "could not start P: R", "timed out after N s", "was stopped: Lumaret is ending", or the
  // watch's reason.
  std::string Text() const {
    switch (kind) {
      case Kind::kNotStarted:
        return "could not start " + program + ": " + reason;
      case Kind::kTimedOut:
        return "timed out after " + Seconds(limit) + " s";
      case Kind::kStopped:
        return "was stopped: Lumaret is ending";
      case Kind::kWatched:
        break;
    }
    return reason;
  }
};

struct RunOutcome {
  // None when the program ran to its end, whatever its exit code.
  std::optional<RunFailure> failure;
  int exitCode = -1;
  bool crashed = false;    // ended by a signal
  std::string stderrTail;  // the last lines the program wrote on its error output
  bool ok() const { return !failure; }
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
  // The handler's result for input, from a bounded child of this process (see child_work.h). A
  // runner that starts no processes (a fake) runs the handler here, unbounded.
  virtual ChildOutcome RunBounded(ChildHandler handler, std::string_view input,
                                  const ChildLimits& /*limits*/) {
    return {ChildEnd::kDone, handler(input)};
  }
};

}  // namespace lumaret

// The real process runner (QProcess), the module modShellAndWait.
#pragma once

#include "fetch/process_runner.h"

namespace modShellAndWait {

lumaret::RunOutcome ShellAndWait(const lumaret::Command& command, std::chrono::milliseconds limit);

// Asks every wait, now and later, to kill its program (with the program's whole process group)
// and return at once: the program is ending. Safe to call from a signal handler. Clearing it is
// for tests.
void RequestStop(bool stop = true);

}  // namespace modShellAndWait

namespace lumaret {

class SystemProcessRunner : public ProcessRunner {
 public:
  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override {
    return modShellAndWait::ShellAndWait(command, limit);
  }
};

}  // namespace lumaret

// The real process runner (QProcess), the module modShellAndWait.
#pragma once

#include "fetch/process_runner.h"

namespace modShellAndWait {

lumaret::RunOutcome ShellAndWait(const lumaret::Command& command, std::chrono::milliseconds limit);

}  // namespace modShellAndWait

namespace lumaret {

class SystemProcessRunner : public ProcessRunner {
 public:
  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override {
    return modShellAndWait::ShellAndWait(command, limit);
  }
};

}  // namespace lumaret

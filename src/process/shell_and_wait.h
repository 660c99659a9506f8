// The real process runner (QProcess), the module modShellAndWait: the one place where Lumaret
// starts programs and bounded children.
#pragma once

#include "process/process_runner.h"
#include "process/stop_token.h"

namespace lumaret {

class SystemProcessRunner : public ProcessRunner {
 public:
  // Every wait ends its program and returns at once when stop is requested.
  explicit SystemProcessRunner(const StopToken& stop);

  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override;
  // The work is ended at once when stop is requested.
  ChildOutcome RunBounded(const std::function<std::string()>& work,
                          const ChildLimits& limits) override {
    return RunInChild(work, limits, m_stop);
  }

 private:
  const StopToken& m_stop;
};

}  // namespace lumaret

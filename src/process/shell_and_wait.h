// The real process runner (QProcess), the module modShellAndWait: the one place where Lumaret
// starts programs and bounded children.
#pragma once

#include <memory>

#include "process/process_runner.h"
#include "process/stop_token.h"

namespace lumaret {

class SystemProcessRunner : public ProcessRunner {
 public:
  // Every wait ends its program and returns at once when stop is requested.
  explicit SystemProcessRunner(const StopToken& stop);

  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override;
  // The child is ended at once when stop is requested; it stays for the next input otherwise.
  ChildOutcome RunBounded(ChildHandler handler, std::string_view input,
                          const ChildLimits& limits) override;

 private:
  const StopToken& m_stop;
  std::unique_ptr<ChildWorker> m_worker;  // for m_handler
  ChildHandler m_handler = nullptr;
};

}  // namespace lumaret

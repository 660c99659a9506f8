// The process runner the benchmarks give lean and article modes: it starts no programs, and does
// their parse in a bounded child as the proxy's runner does, so its cost is in every figure.
#pragma once

#include <cstdlib>

#include "process/child_work.h"
#include "process/process_runner.h"
#include "process/stop_token.h"

namespace lumaret::bench {

class ChildRunner final : public ProcessRunner {
 public:
  RunOutcome ShellAndWait(const Command& /*command*/,
                          std::chrono::milliseconds /*limit*/) override {
    std::abort();  // no benchmark starts a program
  }
  ChildOutcome RunBounded(const std::function<std::string()>& work,
                          const ChildLimits& limits) override {
    return RunInChild(work, limits, m_never);
  }

 private:
  const StopToken m_never;
};

}  // namespace lumaret::bench

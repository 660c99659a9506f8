// The process runner the benchmarks give lean and article modes: it starts no programs, and does
// their parse in a bounded child as the proxy's runner does, so its cost is in every figure.
#pragma once

#include <cstdlib>
#include <memory>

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
  ChildOutcome RunBounded(ChildHandler handler, std::string_view input,
                          const ChildLimits& limits) override {
    if (!m_worker) m_worker = std::make_unique<ChildWorker>(handler);
    return m_worker->Run(input, limits, m_never);
  }

 private:
  const StopToken m_never;
  std::unique_ptr<ChildWorker> m_worker;  // for the one handler a benchmark uses
};

}  // namespace lumaret::bench

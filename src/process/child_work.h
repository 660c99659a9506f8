// Work too costly to risk on the proxy's own thread, done in a child process of the proxy: a
// fork (no program is started) that stays for the next piece of work, so that each costs little
// more than sending its input and its result. The child may take only so much memory more than
// the proxy had when it was made, and each piece of work only so much time; past either, or on
// a stop request, the child is ended at once and the next piece gets a new one. The form is
// Linux's (fork, an address-space limit over /proc's figure, PR_SET_PDEATHSIG, close_range), in
// child_work_linux.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "process/stop_token.h"

namespace lumaret {

struct ChildLimits {
  std::uintmax_t memoryBytes = 0;  // address space beyond the proxy's own when the child starts
  std::chrono::milliseconds time{0};
};

enum class ChildEnd {
  kDone,     // result: what the work returned
  kMemory,   // the work ran out of memory under the limit
  kTime,     // the time limit passed
  kFailed,   // no child, or it ended otherwise (a crash, a result it could not send)
  kStopped,  // a stop was requested
};

struct ChildOutcome {
  ChildEnd end = ChildEnd::kFailed;
  std::string result;
};

// The work: a plain function of its input, run in the child. It must only compute: the child is
// a copy of the proxy that ends with _exit, without running destructors. A std::bad_alloc out
// of it ends the child as kMemory.
using ChildHandler = std::string (*)(std::string_view input);

class ChildWorker {
 public:
  explicit ChildWorker(ChildHandler handler) : m_handler(handler) {}
  ~ChildWorker() { End(); }
  ChildWorker(const ChildWorker&) = delete;
  ChildWorker& operator=(const ChildWorker&) = delete;

  // The handler's result for input, from the child (made now when there is none, or when it has
  // another memory limit).
  ChildOutcome Run(std::string_view input, const ChildLimits& limits, const StopToken& stop);

 private:
  bool Start(const ChildLimits& limits);
  // Kills and reaps the child, if any.
  void End();

  ChildHandler m_handler;
  std::int64_t m_pid = -1;
  int m_socket = -1;
  std::uintmax_t m_memoryBytes = 0;  // the running child's limit
};

}  // namespace lumaret

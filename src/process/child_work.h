// Work too costly to risk on the proxy's own thread, done in a child process of the proxy (a fork:
// no program is started, the child has the proxy's memory as it was). The child may take only so
// much memory more than the proxy had, and so much time; past either, or on a stop request, it
// is ended at once. Only the work's result, a string, comes back. The form is Linux's (fork,
// an address-space limit over /proc's figure, PR_SET_PDEATHSIG), in child_work_linux.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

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

// Runs work in a child and returns its result. The work must only compute: it runs in a copy
// of the proxy that shares its open files and ends with _exit, without running destructors.
// A std::bad_alloc out of it ends the child as kMemory.
ChildOutcome RunInChild(const std::function<std::string()>& work, const ChildLimits& limits,
                        const StopToken& stop);

}  // namespace lumaret

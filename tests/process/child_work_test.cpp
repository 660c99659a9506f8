#include "process/child_work.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace lumaret {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator ends the process instead of throwing when memory runs out.
constexpr ChildEnd kOutOfMemory = ChildEnd::kFailed;
#else
constexpr ChildEnd kOutOfMemory = ChildEnd::kMemory;
#endif

TEST(RunInChild, EachEndIsTold) {
  struct Case {
    const char* name;
    std::function<std::string()> work;
    ChildEnd end;
  };
  // More than a pipe holds, so that the parent must read while the child writes.
  const std::string large(std::size_t{4} << 20, 'r');
  const Case cases[] = {
      {"a result", [&] { return large; }, ChildEnd::kDone},
      {"an empty result", [] { return std::string(); }, ChildEnd::kDone},
      {"more memory than the cap", [] { return std::string(std::size_t{1} << 30, 'm'); },
       kOutOfMemory},
      {"no end",
       []() -> std::string {
         for (;;) ::pause();
       },
       ChildEnd::kTime},
      {"a crash", []() -> std::string { std::abort(); }, ChildEnd::kFailed},
      {"an exception", []() -> std::string { throw 1; }, ChildEnd::kFailed},
  };
  const StopToken stop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildOutcome outcome = RunInChild(c.work, {std::size_t{64} << 20, 500ms}, stop);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.result, c.end == ChildEnd::kDone ? c.work() : std::string());
  }
}

TEST(RunInChild, AStopEndsTheChildAtOnce) {
  StopToken stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.RequestStop();
  });
  const ChildOutcome outcome = RunInChild(
      []() -> std::string {
        for (;;) ::pause();
      },
      {std::size_t{64} << 20, 120s}, stop);
  stopper.join();
  EXPECT_EQ(outcome.end, ChildEnd::kStopped);
}

}  // namespace
}  // namespace lumaret

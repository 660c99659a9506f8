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

constexpr ChildLimits kLimits{std::size_t{64} << 20, 500ms};

// Does what its input says; "served" tells how many inputs this child has had.
std::string Work(std::string_view input) {
  static int served = 0;
  ++served;
  if (input == "large") return std::string(std::size_t{4} << 20, 'r');  // more than a socket holds
  if (input == "memory") return std::string(std::size_t{1} << 30, 'm');
  if (input == "no end") {
    for (;;) ::pause();
  }
  if (input == "crash") std::abort();
  if (input == "throw") throw 1;
  if (input == "served") return std::to_string(served);
  return std::string(input);
}

TEST(ChildWorker, EachEndIsToldAndTheNextInputIsServed) {
  struct Case {
    std::string input;
    ChildEnd end;
    std::string result;
  };
  const std::string large(std::size_t{3} << 20, 'i');
  const Case cases[] = {
      {"large", ChildEnd::kDone, std::string(std::size_t{4} << 20, 'r')},
      {"", ChildEnd::kDone, ""},
      {"memory", kOutOfMemory, ""},
      {"no end", ChildEnd::kTime, ""},
      {"crash", ChildEnd::kFailed, ""},
      {"throw", ChildEnd::kFailed, ""},
      {large, ChildEnd::kDone, large},
  };
  const StopToken stop;
  ChildWorker worker(&Work);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 10));
    const ChildOutcome outcome = worker.Run(c.input, kLimits, stop);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.result, c.result);
    const ChildOutcome next = worker.Run("next", kLimits, stop);
    EXPECT_EQ(next.end, ChildEnd::kDone);
    EXPECT_EQ(next.result, "next");
  }
  // The child that served the last input stays for the next.
  EXPECT_EQ(worker.Run("served", kLimits, stop).result, "4");
}

TEST(ChildWorker, AStopEndsTheChildAtOnce) {
  StopToken stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.RequestStop();
  });
  ChildWorker worker(&Work);
  const ChildOutcome outcome = worker.Run("no end", {std::size_t{64} << 20, 120s}, stop);
  stopper.join();
  EXPECT_EQ(outcome.end, ChildEnd::kStopped);
}

}  // namespace
}  // namespace lumaret

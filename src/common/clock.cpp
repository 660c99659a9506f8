#include "common/clock.h"

#include <thread>

namespace lumaret {

Clock::TimePoint SteadyClock::Now() { return std::chrono::steady_clock::now(); }

void SteadyClock::SleepFor(Duration d) {
  // sleep_until on the steady clock returns only once the whole duration has passed, even when
  // a signal interrupts the underlying wait.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + d);
}

}  // namespace lumaret

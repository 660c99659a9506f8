#include "common/clock.h"

#include <string>
#include <thread>

namespace lumaret {

Clock::TimePoint SteadyClock::Now() { return std::chrono::steady_clock::now(); }

void SteadyClock::SleepFor(Duration d) {
  // sleep_until on the steady clock returns only once the whole duration has passed, even when
  // a signal interrupts the underlying wait.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + d);
}

std::string Seconds(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += '.' + fraction;
  }
  return text;
}

}  // namespace lumaret

// Monotonic time, behind an interface so that tests can let time pass without waiting, and the
// slice every blocking wait is cut into.
#pragma once

#include <chrono>
#include <string>

namespace lumaret {

// The longest any blocking wait lasts before it looks again at what could end it early (a stop
// request, a failed line, its own limit), so that each is noticed promptly.
inline constexpr std::chrono::milliseconds kWaitSlice{100};

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  // Blocks the thread for at least d, without using the processor.
  virtual void SleepFor(Duration d) = 0;
};

class SteadyClock : public Clock {
 public:
  TimePoint Now() override;
  void SleepFor(Duration d) override;
};

// A limit as the messages give it: whole seconds, or seconds with the fraction's trailing zeros
// dropped ("30", "1.5", "0.25").
std::string Seconds(std::chrono::milliseconds limit);

}  // namespace lumaret

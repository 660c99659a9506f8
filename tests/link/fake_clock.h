// A clock whose time passes only when told: SleepFor and Advance move it, nothing waits.
#pragma once

#include "common/clock.h"

namespace lumaret {

class FakeClock : public Clock {
 public:
  TimePoint Now() override { return m_now; }
  void SleepFor(Duration d) override {
    m_slept += d;
    m_now += d;
  }
  void Advance(Duration d) { m_now += d; }
  // The sum of every SleepFor.
  Duration slept() const { return m_slept; }

 private:
  TimePoint m_now{std::chrono::hours(1)};
  Duration m_slept{};
};

}  // namespace lumaret

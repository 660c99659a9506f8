// A clock whose time passes only when told: SleepFor and Advance move it, nothing waits. Given a
// journal (such as a fake line's events), every SleepFor adds "sleep" to it, so its order with
// the writes can be checked.
#pragma once

#include <string>
#include <vector>

#include "common/clock.h"

namespace lumaret {

class FakeClock : public Clock {
 public:
  TimePoint Now() override { return m_now; }
  void SleepFor(Duration d) override {
    m_slept += d;
    m_now += d;
    sleeps.push_back(d);
    if (journal != nullptr) journal->emplace_back("sleep");
  }
  void Advance(Duration d) { m_now += d; }
  // The sum of every SleepFor.
  Duration slept() const { return m_slept; }

  std::vector<Duration> sleeps;
  std::vector<std::string>* journal = nullptr;

 private:
  TimePoint m_now{std::chrono::hours(1)};
  Duration m_slept{};
};

}  // namespace lumaret

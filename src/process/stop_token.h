// The one stop request of a running Lumaret: set by a stop signal, read by every wait for an
// outside program, which then ends its program at once instead of waiting out its limit. The
// application owns it and hands it to the process runner.
#pragma once

#include <atomic>

namespace lumaret {

class StopToken {
 public:
  // Safe to call from a signal handler.
  void RequestStop() { m_stop.store(true); }
  bool StopRequested() const { return m_stop.load(); }

 private:
  std::atomic<bool> m_stop{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace lumaret

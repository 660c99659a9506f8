// A serial line in memory. It records every byte written (and each write on its own), hands out
// the bytes it was fed, and can let bytes arrive later: after a number of WaitForBytes calls, as
// a handheld that is still typing. Notification switches and discards are counted, and `events`
// keeps their order with the writes and the waits until sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "link/fake_clock.h"
#include "link/serial_line.h"

namespace lumaret {

class FakeSerialLine : public SerialLine {
 public:
  // Bytes waiting now.
  void Feed(std::string_view bytes) { m_input.insert(m_input.end(), bytes.begin(), bytes.end()); }
  // Bytes that arrive during the waits-th WaitForBytes from now (1 = the next wait).
  void FeedAfterWaits(int waits, std::string_view bytes) {
    m_later.push_back({m_waits + waits, std::string(bytes)});
  }
  // The line fails during the waits-th WaitForBytes from now (0 = at once).
  void FailAfterWaits(int waits, std::string reason) {
    if (waits == 0) {
      m_failure = std::move(reason);
      return;
    }
    m_failAt = m_waits + waits;
    m_failReason = std::move(reason);
  }
  // With a clock, every WaitForBytes lets the whole slice pass on it.
  void UseClock(FakeClock* clock) { m_clock = clock; }

  std::int64_t BytesWaiting() override { return static_cast<std::int64_t>(m_input.size()); }
  std::optional<char> ReadByte() override {
    ++reads;
    if (m_input.empty()) return std::nullopt;
    const char c = m_input.front();
    m_input.pop_front();
    return c;
  }
  bool WaitForBytes(std::chrono::milliseconds slice) override {
    if (!m_failure.empty()) return false;
    ++waits;
    ++m_waits;
    waited += slice;
    if (m_clock) m_clock->Advance(slice);
    for (auto it = m_later.begin(); it != m_later.end();) {
      if (it->atWait <= m_waits) {
        Feed(it->bytes);
        it = m_later.erase(it);
      } else {
        ++it;
      }
    }
    if (m_failAt && *m_failAt <= m_waits) m_failure = m_failReason;
    return m_failure.empty() && !m_input.empty();
  }
  void Write(std::string_view bytes) override {
    written.append(bytes);
    writes.emplace_back(bytes);
    events.push_back("write " + std::to_string(bytes.size()));
  }
  bool WaitUntilSent(std::chrono::milliseconds /*limit*/) override {
    events.emplace_back("wait sent");
    return m_failure.empty() && sendSucceeds;
  }
  void SetNotification(bool on) override {
    notification = on;
    ++(on ? notificationOn : notificationOff);
    events.emplace_back(on ? "notify on" : "notify off");
  }
  void DiscardInput() override {
    ++discards;
    discarded.append(m_input.begin(), m_input.end());
    m_input.clear();
    events.emplace_back("discard");
  }

  std::size_t inputLeft() const { return m_input.size(); }

  std::string written;
  std::vector<std::string> writes;
  std::vector<std::string> events;
  std::string discarded;  // every byte thrown away by DiscardInput
  bool notification = true;
  int notificationOn = 0;
  int notificationOff = 0;
  int discards = 0;
  int reads = 0;
  int waits = 0;
  std::chrono::milliseconds waited{0};
  bool sendSucceeds = true;

 protected:
  std::string Failure() const override { return m_failure; }

 private:
  struct Later {
    int atWait;
    std::string bytes;
  };
  std::deque<char> m_input;
  std::vector<Later> m_later;
  FakeClock* m_clock = nullptr;
  std::optional<int> m_failAt;
  std::string m_failReason;
  std::string m_failure;
  int m_waits = 0;
};

}  // namespace lumaret

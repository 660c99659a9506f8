// A byte line to the handheld: the few operations the intake, the framing and delivery need of
// the serial port. Every byte passes unchanged both ways. The real ones are the kinds of
// EventLoopLine (link/event_loop_line.h: a serial port, a pseudo-terminal of our own, a TCP
// connection); tests use a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "common/settings_table.h"  // kDefaultBaud

namespace lumaret {

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Received bytes not yet read.
  virtual std::int64_t BytesWaiting() = 0;
  // The next waiting byte, or nothing when none waits. Never blocks.
  virtual std::optional<char> ReadByte() = 0;
  // Blocks until a byte waits or the slice has passed; true when a byte waits. Returns false at
  // once when the line has failed.
  virtual bool WaitForBytes(std::chrono::milliseconds slice) = 0;
  // Queues the bytes in order; returns without waiting for them to be sent.
  virtual void Write(std::string_view bytes) = 0;
  // Blocks until every written byte has left, the line has failed, or the limit has passed;
  // true when everything was sent.
  virtual bool WaitUntilSent(std::chrono::milliseconds limit) = 0;
  // The data-arrived notification: on, the owner is told whenever a byte waits; off, bytes wait.
  virtual void SetNotification(bool on) = 0;
  // Empties the input queue.
  virtual void DiscardInput() = 0;
  // Ok while the line works; once it has failed (device gone, far side closed for good), the
  // reason. A failed line is closed and stays so, but for a serial device that went away: that
  // one is closed until it is back (link/qt_serial_line.h).
  Status Health() const {
    std::string reason = Failure();
    if (reason.empty()) return Status::Ok();
    return Error{std::move(reason)};
  }
  // True once the handheld has gone while a request was being taken or served (an emulator
  // closed its side, a TCP peer disconnected): what it sent is dropped, and so is what is still
  // written for it, until the notification is switched on again. A cable never tells.
  virtual bool PeerLeft() const { return false; }
  // Which handheld is on the line: changes each time a new one connects (a TCP peer), so that
  // nothing of the one before (its current URL, its kept page) reaches it. A cable never tells.
  virtual std::uint64_t Handheld() const { return 0; }
  // The delivery gave the handheld up: it took nothing within the delivery's time limit. A line
  // that can let one handheld go for the next (a TCP peer we listen for) does so, with a log
  // line, so that one that stopped reading keeps no other off the line. A cable never can.
  virtual void ReleaseStalledPeer(std::chrono::milliseconds /*limit*/) {}

 protected:
  // What each line implements for Health(): the reason, empty while the line works.
  virtual std::string Failure() const = 0;
};

}  // namespace lumaret

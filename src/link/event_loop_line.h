// What the real lines have in common: each is driven by the Qt event loop on the one thread, and
// each keeps these rules, written here once:
// - the data-arrived handler runs only from the event loop, only while the notification is on,
//   and never inside itself or inside any of the line's own operations;
// - a failure closes the line at once, is kept (Health() gives it) and is reported once, from the
//   event loop, to the failure handler; a serial device that goes away is lost instead, not
//   failed: closed and reported as a failure to whoever uses it, until it is opened again
//   (QtSerialLine), and the failure handler is not told;
// - a change of the line's state that the operator should see (a peer came, went, was refused)
//   is reported once, as one log line, from the event loop;
// - a peer that leaves while a request is taken or served sets PeerLeft(), and the line drops
//   what is written for it until the notification is switched on again.
// The kinds: QtSerialLine (a serial port), PtySerialLine (a pseudo-terminal the proxy makes),
// TcpSerialLine (a serial server's TCP port) and ListenSerialLine (one TCP client at a time).
#pragma once

#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/clock.h"
#include "link/serial_line.h"

namespace lumaret {

// A limit for the lines' own blocking waits, handed out in slices of at most kWaitSlice, so that a
// failure or a peer's going is seen promptly.
class WaitBudget {
 public:
  explicit WaitBudget(std::chrono::milliseconds limit)
      : m_deadline(std::chrono::steady_clock::now() + limit) {}
  bool Spent() const { return Left() <= std::chrono::milliseconds(0); }
  // The next wait: at most a slice, never negative.
  std::chrono::milliseconds NextSlice() const {
    return std::max(std::chrono::milliseconds(0), std::min(Left(), kWaitSlice));
  }

 private:
  std::chrono::milliseconds Left() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline -
                                                                 std::chrono::steady_clock::now());
  }
  std::chrono::steady_clock::time_point m_deadline;
};

// Milliseconds for Qt's waits: never negative.
inline int ToQtMillis(std::chrono::milliseconds ms) {
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, ms.count()));
}

class EventLoopLine : public QObject, public SerialLine {
  Q_OBJECT

 public:
  ~EventLoopLine() override = default;

  void SetDataArrivedHandler(std::function<void()> handler) { m_onData = std::move(handler); }
  void SetFailureHandler(std::function<void(const std::string&)> handler) {
    m_onFailure = std::move(handler);
  }
  // Lines for the operator's log, e.g. "LINE: handheld connected from 127.0.0.1:40112".
  void SetReportHandler(std::function<void(const std::string&)> handler) {
    m_onReport = std::move(handler);
  }
  // Told, from the event loop, when a line that was lost works again and listens.
  void SetBackHandler(std::function<void()> handler) { m_onBack = std::move(handler); }
  // The device or address, as the operator named it.
  const std::string& Device() const { return m_device; }
  // What the operator does to attach the handheld, logged after the banner; empty for a cable.
  virtual std::string AttachHint() const { return {}; }

  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;

  void SetNotification(bool on) final;
  bool PeerLeft() const final { return m_peerLeft; }
  std::uint64_t Handheld() const final { return m_handheld; }

 protected:
  explicit EventLoopLine(QObject* parent) : QObject(parent) {}

  std::string Failure() const final { return m_failure; }
  // Whether the line listens for a request now (none is being taken or served).
  bool Notifying() const { return m_notification; }

  // Called when the line has been opened (again): no failure, nobody has left yet.
  void Opened(std::string device);
  // Called by Close(): the notification is off.
  void Closed() { m_notification = false; }
  // Looks, from the event loop, whether the handler should run.
  void QueueDataCheck();
  // Closes the line for good and reports reason once.
  void Fail(std::string reason);
  // Closes the line until Opened: Health() gives reason meanwhile; the failure handler is not
  // told. Once lost, a line is not lost again until it is back.
  void Lose(std::string reason);
  // The lost line works again (Opened ran): tells the back handler, from the event loop.
  void Back();
  // Whether the data-arrived handler is running now: a request is being taken or served.
  bool Serving() const { return m_inHandler; }
  // One line for the log, from the event loop.
  void Report(std::string line);
  // The peer went: the caller has dropped its input and its unsent output already.
  void PeerGone();
  // Another handheld is on the line now.
  void NewHandheld() { ++m_handheld; }
  // The notification changed (already checked against IsOpen()).
  virtual void NotificationChanged(bool /*on*/) {}

 private:
  void DataCheck();

  std::string m_device;
  std::string m_failure;
  std::function<void()> m_onData;
  std::function<void(const std::string&)> m_onFailure;
  std::function<void(const std::string&)> m_onReport;
  std::function<void()> m_onBack;
  bool m_notification = false;
  bool m_peerLeft = false;
  std::uint64_t m_handheld = 0;
  bool m_inHandler = false;
  bool m_checkQueued = false;
};

}  // namespace lumaret

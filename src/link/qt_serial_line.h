// The real serial line: a QSerialPort at 9600 bit/s (or the given rate), 8N1, no flow control;
// or, for `--device pty`, a pseudo-terminal whose master the proxy serves itself, so that an
// emulator may close its side and come back without the line failing. (As on a real cable,
// bytes sent while nobody listens are not taken back: whoever opens the side next reads them
// first, so a handheld should empty its input when it attaches, as lumaret-probe does.)
// The data-arrived handler runs only from the event loop, only while the notification is on,
// and never inside itself or inside any of the line's own operations. A read or resource error
// closes the port at once, records the reason in Failure() and reports it once, from the event
// loop, to the failure handler.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QSocketNotifier>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "link/pty.h"
#include "link/serial_line.h"

namespace lumaret {

inline constexpr std::int32_t kDefaultBaud = 9600;

class QtSerialLine : public QObject, public SerialLine {
  Q_OBJECT

 public:
  explicit QtSerialLine(QObject* parent = nullptr);
  ~QtSerialLine() override;

  // Opens the device (e.g. "/dev/ttyS0", "/dev/ttyUSB0", "/dev/pts/7"); the notification is on
  // afterwards. The error names the device and gives the system's reason.
  Status Open(const std::string& device, std::int32_t baud = kDefaultBaud);
  // Makes a pseudo-terminal and serves its master; FarSidePath() is the path to attach to.
  Status OpenPseudoTerminal();
  void Close();
  bool IsOpen() const;
  // The device opened, or the far side's path of the pseudo-terminal.
  const std::string& Device() const { return m_device; }
  const std::string& FarSidePath() const;

  void SetDataArrivedHandler(std::function<void()> handler) { m_onData = std::move(handler); }
  void SetFailureHandler(std::function<void(const std::string&)> handler) {
    m_onFailure = std::move(handler);
  }
  bool Notification() const { return m_notification; }

  std::int64_t BytesWaiting() override;
  std::optional<char> ReadByte() override;
  bool WaitForBytes(std::chrono::milliseconds slice) override;
  void Write(std::string_view bytes) override;
  std::int64_t OutBufferCount() override;
  bool WaitUntilSent(std::chrono::milliseconds limit) override;
  void SetNotification(bool on) override;
  void DiscardInput() override;
  std::string Failure() const override { return m_failure; }

 private:
  void OnPortError(QSerialPort::SerialPortError error);
  void Fail(std::string reason);
  void QueueDataCheck();
  void DataCheck();
  void PullFromPty();
  void PushToPty();

  // Children of this object, let go with deleteLater: the line may close from inside their own
  // signals.
  QSerialPort* m_port = nullptr;
  QSocketNotifier* m_ptyReadable = nullptr;
  QSocketNotifier* m_ptyWritable = nullptr;
  std::unique_ptr<PseudoTerminal> m_pty;
  std::deque<char> m_ptyIn;
  std::string m_ptyOut;

  std::string m_device;
  std::string m_failure;
  std::function<void()> m_onData;
  std::function<void(const std::string&)> m_onFailure;
  bool m_notification = false;
  bool m_inHandler = false;
  bool m_checkQueued = false;
};

}  // namespace lumaret

// A serial port through QSerialPort at 9600 bit/s (or the given rate), 8N1, no flow control.
// Another program that holds the port (Qt's lock file, or a lock on the device itself, which
// every Lumaret line takes) makes Open fail with a message that says so, and names the holder
// where the system tells. A device that fails or goes away once open (a USB adapter pulled, the
// far side of a pseudo-terminal closed, a read or write that fails) is waited for: the line is
// lost, "LINE: PATH is gone; waiting for it" is reported once, and the same path, a link
// followed anew each time, is opened again every kReopenInterval, from the event loop and never
// while a request is taken or served, until "LINE: PATH is back". A pseudo-terminal named by its
// own /dev/pts path is the exception, and fails the line: once gone, its number names whichever
// terminal the system makes next.
#pragma once

#include <QSerialPort>
#include <QTimer>

#include <cstdint>
#include <string>

#include "common/result.h"
#include "link/event_loop_line.h"

namespace lumaret {

inline constexpr std::chrono::seconds kReopenInterval{1};

class QtSerialLine : public EventLoopLine {
  Q_OBJECT

 public:
  explicit QtSerialLine(QObject* parent = nullptr);
  ~QtSerialLine() override;

  // Opens the device (e.g. "/dev/ttyS0", "/dev/ttyUSB0", "/dev/pts/7"), unless another proxy
  // holds its line lock in lockFolder (link/tty.h); the notification is on afterwards. The error
  // names the device and gives the system's reason.
  Status Open(const std::string& device, const std::string& lockFolder,
              std::int32_t baud = kDefaultBaud);
  void Close() override;
  bool IsOpen() const override;
  // "LINE: /dev/ttyUSB0 at 9600 8N1": the device and its settings.
  std::string AttachHint() const override;

  std::int64_t BytesWaiting() override;
  std::optional<char> ReadByte() override;
  bool WaitForBytes(std::chrono::milliseconds slice) override;
  void Write(std::string_view bytes) override;
  bool WaitUntilSent(std::chrono::milliseconds limit) override;
  void DiscardInput() override;

 private:
  Status OpenPort(const std::string& device, std::int32_t baud);
  void OnPortError(QSerialPort::SerialPortError error);
  // The device failed: lost and waited for, or, when it cannot be followed, failed for good.
  void DeviceFailed(std::string reason);
  void Reopen();

  // A child of this object, let go with deleteLater: the line may close inside its signals.
  QSerialPort* m_port = nullptr;
  std::int32_t m_baud = kDefaultBaud;
  std::string m_lockFolder;
  bool m_follow = false;  // a device that goes away is waited for
  QTimer m_reopen;
};

}  // namespace lumaret

// A serial port through QSerialPort at 9600 bit/s (or the given rate), 8N1, no flow control.
// Another program that holds the port (Qt's lock file, or a lock on the device itself, which
// every Lumaret line takes) makes Open fail with a message that says so, and names the holder
// where the system tells. The far side closing (a USB adapter pulled, a pseudo-terminal's
// master gone) fails the line.
#pragma once

#include <QSerialPort>

#include <cstdint>
#include <string>

#include "common/result.h"
#include "link/event_loop_line.h"

namespace lumaret {

class QtSerialLine : public EventLoopLine {
  Q_OBJECT

 public:
  explicit QtSerialLine(QObject* parent = nullptr);
  ~QtSerialLine() override;

  // Opens the device (e.g. "/dev/ttyS0", "/dev/ttyUSB0", "/dev/pts/7"); the notification is on
  // afterwards. The error names the device and gives the system's reason.
  Status Open(const std::string& device, std::int32_t baud = kDefaultBaud);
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
  void OnPortError(QSerialPort::SerialPortError error);

  // A child of this object, let go with deleteLater: the line may close inside its signals.
  QSerialPort* m_port = nullptr;
  std::int32_t m_baud = kDefaultBaud;
};

}  // namespace lumaret

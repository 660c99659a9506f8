#include "link/qt_serial_line.h"

#include <algorithm>
#include <chrono>

#include "link/tty.h"

namespace lumaret {

QtSerialLine::QtSerialLine(QObject* parent) : EventLoopLine(parent) {
  m_reopen.setSingleShot(true);
  m_reopen.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kReopenInterval));
  connect(&m_reopen, &QTimer::timeout, this, &QtSerialLine::Reopen);
}

QtSerialLine::~QtSerialLine() { Close(); }

Status QtSerialLine::Open(const std::string& device, const std::string& lockFolder,
                          std::int32_t baud) {
  m_lockFolder = lockFolder;
  const Status opened = OpenPort(device, baud);
  m_follow = opened.ok() && !IsPseudoTerminalPath(device);
  return opened;
}

Status QtSerialLine::OpenPort(const std::string& device, std::int32_t baud) {
  Close();
  auto* port = new QSerialPort(this);
  port->setPortName(QString::fromStdString(device));
  const bool settingsOk = port->setBaudRate(baud) && port->setDataBits(QSerialPort::Data8) &&
                          port->setParity(QSerialPort::NoParity) &&
                          port->setStopBits(QSerialPort::OneStop) &&
                          port->setFlowControl(QSerialPort::NoFlowControl);
  if (!settingsOk) {
    port->deleteLater();
    return Error{"cannot use " + std::to_string(baud) + " bit/s, 8N1 on serial port " + device +
                 ": " + port->errorString().toStdString()};
  }
  const std::string cannot = "cannot open serial port " + device + ": ";
  // The far side of another proxy's own pseudo-terminal is that proxy's line.
  if (const std::string holder = LineLockHolder(m_lockFolder, device); !holder.empty()) {
    port->deleteLater();
    return Error{cannot + "it is in use by " + holder};
  }
  if (!port->open(QIODevice::ReadWrite)) {
    port->deleteLater();
    // Qt says only "Permission error while locking the device" when its lock file is held.
    if (port->error() == QSerialPort::PermissionError) {
      if (const std::string holder = DeviceHolder(device); !holder.empty())
        return Error{cannot + "it is in use by " + holder};
    }
    return Error{cannot + port->errorString().toStdString()};
  }
  // Qt's lock file names the path; this lock is on the device, whatever path reached it (the
  // far side of a proxy's own pseudo-terminal, a link to it).
  if (const Status locked = LockDevice(port->handle()); !locked) {
    port->close();
    port->deleteLater();
    const std::string holder = DeviceHolder(device);
    return Error{cannot + "it is in use by " + (holder.empty() ? "another program" : holder)};
  }
  // Connected after open(): its own errors are the open's result, not a failing line.
  connect(port, &QSerialPort::readyRead, this, &QtSerialLine::QueueDataCheck);
  connect(port, &QSerialPort::errorOccurred, this, &QtSerialLine::OnPortError);
  m_port = port;
  m_baud = baud;
  Opened(device);
  return Status::Ok();
}

std::string QtSerialLine::AttachHint() const {
  return "LINE: " + Device() + " at " + std::to_string(m_baud) + " 8N1";
}

void QtSerialLine::Close() {
  Closed();
  m_reopen.stop();
  if (!m_port) return;
  m_port->disconnect(this);
  m_port->close();
  m_port->deleteLater();
  m_port = nullptr;
}

bool QtSerialLine::IsOpen() const { return m_port && m_port->isOpen(); }

void QtSerialLine::OnPortError(QSerialPort::SerialPortError error) {
  // A timed-out wait is an answer, not a failure.
  if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
  const std::string reason = m_port ? m_port->errorString().toStdString() : std::string();
  // Closing at once: Qt would otherwise repeat the error as fast as it can.
  DeviceFailed("serial port " + Device() + " failed: " + reason);
}

void QtSerialLine::DeviceFailed(std::string reason) {
  if (!m_follow) {
    Fail(std::move(reason));
    return;
  }
  if (!Health()) return;  // lost already
  Lose(std::move(reason));
  Report("LINE: " + Device() + " is gone; waiting for it");
  m_reopen.start();
}

void QtSerialLine::Reopen() {
  // The request the device went away in ends first, as one cut by the line.
  if (Serving()) {
    m_reopen.start();
    return;
  }
  // Until it opens, the line keeps the reason it was lost for.
  const std::string device = Device();
  if (!OpenPort(device, m_baud)) {
    m_reopen.start();
    return;
  }
  Report("LINE: " + device + " is back");
  Back();
}

std::int64_t QtSerialLine::BytesWaiting() { return m_port ? m_port->bytesAvailable() : 0; }

std::optional<char> QtSerialLine::ReadByte() {
  char c = 0;
  if (m_port && m_port->getChar(&c)) return c;
  return std::nullopt;
}

bool QtSerialLine::WaitForBytes(std::chrono::milliseconds slice) {
  if (!Failure().empty() || !m_port) return false;
  if (BytesWaiting() > 0) return true;
  // waitForReadyRead emits readyRead from inside itself; QueueDataCheck only posts a check.
  if (!m_port->waitForReadyRead(ToQtMillis(slice)) && m_port) m_port->clearError();
  return Failure().empty() && BytesWaiting() > 0;
}

void QtSerialLine::Write(std::string_view bytes) {
  if (bytes.empty() || !m_port) return;
  if (m_port->write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size())) {
    DeviceFailed("serial port " + Device() +
                 " refused a write: " + m_port->errorString().toStdString());
    return;
  }
  // Hands the bytes to the system now: no event loop runs while a request is served.
  m_port->flush();
}

bool QtSerialLine::WaitUntilSent(std::chrono::milliseconds limit) {
  const WaitBudget budget(limit);
  // Never wait for written bytes with none pending: Qt would sit out the whole limit.
  while (m_port && m_port->bytesToWrite() > 0) {
    if (budget.Spent()) return false;
    if (!m_port->waitForBytesWritten(ToQtMillis(budget.NextSlice())) && m_port) {
      m_port->clearError();
    }
  }
  if (!m_port || !Failure().empty()) return false;
  if (const Status drained = DrainSystemOutput(m_port->handle()); !drained) {
    DeviceFailed("serial port " + Device() + ": " + drained.error());
    return false;
  }
  return true;
}

void QtSerialLine::DiscardInput() {
  if (m_port) m_port->clear(QSerialPort::Input);
}

}  // namespace lumaret

#include "link/qt_serial_line.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>

#include "link/tty.h"

namespace lumaret {

namespace {

using Millis = std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock;

// waitForBytesWritten is given at most this much at a time, so a failure is seen promptly.
constexpr Millis kWriteSlice{100};

int ToQtMillis(Millis ms) { return static_cast<int>(std::max<Millis::rep>(0, ms.count())); }

}  // namespace

QtSerialLine::QtSerialLine(QObject* parent) : QObject(parent) {}

QtSerialLine::~QtSerialLine() { Close(); }

Status QtSerialLine::Open(const std::string& device, std::int32_t baud) {
  Close();
  m_failure.clear();
  m_device = device;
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
  if (!port->open(QIODevice::ReadWrite)) {
    port->deleteLater();
    return Error{"cannot open serial port " + device + ": " + port->errorString().toStdString()};
  }
  // Connected after open(): its own errors are the open's result, not a failing line.
  connect(port, &QSerialPort::readyRead, this, &QtSerialLine::QueueDataCheck);
  connect(port, &QSerialPort::errorOccurred, this, &QtSerialLine::OnPortError);
  m_port = port;
  m_notification = true;
  QueueDataCheck();
  return Status::Ok();
}

Status QtSerialLine::OpenPseudoTerminal() {
  Close();
  m_failure.clear();
  auto pty = PseudoTerminal::Open(PseudoTerminal::FarSide::kHeldOpen);
  if (!pty) return Error{pty.error()};
  m_pty = std::move(*pty);
  m_device = m_pty->FarSidePath();
  m_ptyReadable = new QSocketNotifier(m_pty->MasterFd(), QSocketNotifier::Read, this);
  m_ptyWritable = new QSocketNotifier(m_pty->MasterFd(), QSocketNotifier::Write, this);
  m_ptyWritable->setEnabled(false);
  connect(m_ptyReadable, &QSocketNotifier::activated, this, [this] {
    PullFromPty();
    QueueDataCheck();
  });
  connect(m_ptyWritable, &QSocketNotifier::activated, this, [this] { PushToPty(); });
  m_notification = true;
  return Status::Ok();
}

void QtSerialLine::Close() {
  m_notification = false;
  if (m_port) {
    m_port->disconnect(this);
    m_port->close();
    m_port->deleteLater();
    m_port = nullptr;
  }
  for (QSocketNotifier** notifier : {&m_ptyReadable, &m_ptyWritable}) {
    if (!*notifier) continue;
    (*notifier)->setEnabled(false);
    (*notifier)->disconnect(this);
    (*notifier)->deleteLater();
    *notifier = nullptr;
  }
  m_pty.reset();
  m_ptyIn.clear();
  m_ptyOut.clear();
}

bool QtSerialLine::IsOpen() const { return (m_port && m_port->isOpen()) || m_pty; }

const std::string& QtSerialLine::FarSidePath() const {
  static const std::string kNone;
  return m_pty ? m_pty->FarSidePath() : kNone;
}

void QtSerialLine::OnPortError(QSerialPort::SerialPortError error) {
  // A timed-out wait is an answer, not a failure.
  if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
  const std::string reason = m_port ? m_port->errorString().toStdString() : std::string();
  // Closing at once: Qt would otherwise repeat the error as fast as it can.
  Fail("serial port " + m_device + " failed: " + reason);
}

void QtSerialLine::Fail(std::string reason) {
  if (!m_failure.empty()) return;
  m_failure = std::move(reason);
  Close();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_onFailure) m_onFailure(m_failure);
      },
      Qt::QueuedConnection);
}

void QtSerialLine::QueueDataCheck() {
  if (m_checkQueued) return;
  m_checkQueued = true;
  QMetaObject::invokeMethod(this, &QtSerialLine::DataCheck, Qt::QueuedConnection);
}

void QtSerialLine::DataCheck() {
  m_checkQueued = false;
  if (!m_notification || m_inHandler || !m_onData || BytesWaiting() <= 0) return;
  m_inHandler = true;
  m_onData();
  m_inHandler = false;
}

std::int64_t QtSerialLine::BytesWaiting() {
  if (m_pty) {
    PullFromPty();
    return static_cast<std::int64_t>(m_ptyIn.size());
  }
  return m_port ? m_port->bytesAvailable() : 0;
}

std::optional<char> QtSerialLine::ReadByte() {
  if (m_pty) {
    if (m_ptyIn.empty()) PullFromPty();
    if (m_ptyIn.empty()) return std::nullopt;
    const char c = m_ptyIn.front();
    m_ptyIn.pop_front();
    return c;
  }
  char c = 0;
  if (m_port && m_port->getChar(&c)) return c;
  return std::nullopt;
}

bool QtSerialLine::WaitForBytes(std::chrono::milliseconds slice) {
  if (!m_failure.empty()) return false;
  if (BytesWaiting() > 0) return true;
  if (m_pty) {
    if (m_pty->WaitReadable(slice)) PullFromPty();
    return !m_ptyIn.empty();
  }
  if (!m_port) return false;
  // waitForReadyRead emits readyRead from inside itself; QueueDataCheck only posts a check.
  if (!m_port->waitForReadyRead(ToQtMillis(slice)) && m_port) m_port->clearError();
  return m_failure.empty() && BytesWaiting() > 0;
}

void QtSerialLine::Write(std::string_view bytes) {
  if (bytes.empty() || !m_failure.empty()) return;
  if (m_pty) {
    m_ptyOut.append(bytes);
    PushToPty();
    return;
  }
  if (!m_port) return;
  if (m_port->write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size())) {
    Fail("serial port " + m_device + " refused a write: " + m_port->errorString().toStdString());
    return;
  }
  // Hands the bytes to the system now: no event loop runs while a request is served.
  m_port->flush();
}

std::int64_t QtSerialLine::OutBufferCount() {
  if (m_pty) {
    PushToPty();
    return static_cast<std::int64_t>(m_ptyOut.size());
  }
  if (!m_port) return 0;
  return m_port->bytesToWrite() + SystemOutputQueued(m_port->handle());
}

bool QtSerialLine::WaitUntilSent(std::chrono::milliseconds limit) {
  const auto deadline = SteadyTime::now() + limit;
  const auto left = [&] {
    return std::chrono::duration_cast<Millis>(deadline - SteadyTime::now());
  };
  if (m_pty) {
    PushToPty();
    while (!m_ptyOut.empty() && m_failure.empty()) {
      if (left() <= Millis(0)) return false;
      if (m_pty->WaitWritable(std::min(left(), kWriteSlice))) PushToPty();
    }
    return m_failure.empty();
  }
  // Never wait for written bytes with none pending: Qt would sit out the whole limit.
  while (m_port && m_port->bytesToWrite() > 0) {
    if (left() <= Millis(0)) return false;
    if (!m_port->waitForBytesWritten(ToQtMillis(std::min(left(), kWriteSlice))) && m_port) {
      m_port->clearError();
    }
  }
  if (!m_port || !m_failure.empty()) return false;
  if (const Status drained = DrainSystemOutput(m_port->handle()); !drained) {
    Fail("serial port " + m_device + ": " + drained.error());
    return false;
  }
  return true;
}

void QtSerialLine::SetNotification(bool on) {
  m_notification = on && IsOpen();
  // While it is off, what the far side sends waits in the kernel, which bounds it; the intake
  // still reads it directly.
  if (m_ptyReadable) m_ptyReadable->setEnabled(m_notification);
  // Bytes may have arrived while it was off; their report is gone, so look once more.
  if (m_notification) QueueDataCheck();
}

void QtSerialLine::DiscardInput() {
  if (m_pty) {
    m_pty->DiscardInput();
    m_ptyIn.clear();
    return;
  }
  if (m_port) m_port->clear(QSerialPort::Input);
}

void QtSerialLine::PullFromPty() {
  if (!m_pty) return;
  std::string got;
  if (const Status read = m_pty->ReadAvailable(got); !read) {
    Fail("pseudo-terminal " + m_device + " failed: " + read.error());
    return;
  }
  m_ptyIn.insert(m_ptyIn.end(), got.begin(), got.end());
}

void QtSerialLine::PushToPty() {
  if (!m_pty || m_ptyOut.empty()) {
    if (m_ptyWritable) m_ptyWritable->setEnabled(false);
    return;
  }
  const Result<std::size_t> written = m_pty->WriteSome(m_ptyOut);
  if (!written) {
    Fail("pseudo-terminal " + m_device + " failed: " + written.error());
    return;
  }
  m_ptyOut.erase(0, *written);
  m_ptyWritable->setEnabled(!m_ptyOut.empty());
}

}  // namespace lumaret

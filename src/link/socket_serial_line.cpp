#include "link/socket_serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include "common/clock.h"
#include "link/socket_queue.h"

namespace lumaret {

namespace {

std::string Endpoint(const std::string& host, std::uint16_t port) {
  // An IPv6 address is bracketed, as in a URL, so the port stays apart.
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

}  // namespace

// --- the peer's bytes ---

bool SocketSerialLine::Connected() const {
  return m_socket && (m_halfClosed || m_socket->state() == QAbstractSocket::ConnectedState);
}

std::string SocketSerialLine::PeerName(const QTcpSocket& socket) {
  QHostAddress address = socket.peerAddress();
  bool mapped = false;
  const QHostAddress v4(address.toIPv4Address(&mapped));
  if (mapped) address = v4;
  return Endpoint(address.toString().toStdString(), socket.peerPort());
}

void SocketSerialLine::Adopt(QTcpSocket* socket) {
  m_socket = socket;
  m_peerName = PeerName(*socket);
  NewHandheld();
  socket->setParent(this);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket->setReadBufferSize(kSocketReadBuffer);
  connect(socket, &QTcpSocket::readyRead, this, &SocketSerialLine::QueueDataCheck);
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnSocketGone(socket); });
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
    if (socket->state() != QAbstractSocket::ConnectedState) OnSocketGone(socket);
  });
  m_fd = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  if (m_fd < 0) {
    LoseConnection(SystemReason("cannot take the connection", errno));
    return;
  }
  QueueDataCheck();
}

bool SocketSerialLine::DropPeer() {
  if (!m_socket) return false;
  QTcpSocket* socket = m_socket;
  m_socket = nullptr;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_out.clear();
  m_halfClosed = false;
  return true;
}

void SocketSerialLine::OnSocketGone(QTcpSocket* socket) {
  if (socket != m_socket || m_halfClosed) return;
  // The end of the peer's input may be a half-close: while a request is taken or served, or
  // bytes wait, the peer stays until they are used up. A peer that closed both ways shows when
  // a write is refused.
  if (m_fd >= 0 && socket->error() == QAbstractSocket::RemoteHostClosedError &&
      (!Notifying() || socket->bytesAvailable() > 0)) {
    m_halfClosed = true;
    m_closeReason = socket->errorString().toStdString();
    QueueDataCheck();
    return;
  }
  LoseConnection(socket->errorString().toStdString());
}

void SocketSerialLine::EndIfDrained() {
  if (m_halfClosed && m_socket && m_socket->bytesAvailable() == 0) LoseConnection(m_closeReason);
}

void SocketSerialLine::NotificationChanged(bool on) {
  if (on) EndIfDrained();
}

void SocketSerialLine::LoseConnection(const std::string& reason) {
  DropPeer();
  PeerGone();
  PeerClosed(reason);
}

std::int64_t SocketSerialLine::BytesWaiting() {
  // Once the handheld has left, what comes is the next one's, for the next request.
  return Connected() && !PeerLeft() ? m_socket->bytesAvailable() : 0;
}

std::optional<char> SocketSerialLine::ReadByte() {
  char c = 0;
  if (Connected() && !PeerLeft() && m_socket->getChar(&c)) return c;
  EndIfDrained();
  return std::nullopt;
}

bool SocketSerialLine::WaitForBytes(std::chrono::milliseconds slice) {
  if (!Failure().empty() || PeerLeft()) return false;
  if (BytesWaiting() > 0) return true;
  if (m_halfClosed) return false;  // nothing more can come
  if (!Connected()) {
    QThread::msleep(static_cast<unsigned long>(ToQtMillis(slice)));
    return false;
  }
  // Emits readyRead, or disconnected, from inside itself; both only post or record.
  m_socket->waitForReadyRead(ToQtMillis(slice));
  return BytesWaiting() > 0;
}

void SocketSerialLine::Write(std::string_view bytes) {
  if (bytes.empty() || PeerLeft() || !Connected()) return;  // nobody to read it
  m_out.append(bytes);
  // Handed to the system now: no event loop runs while a request is served.
  Push();
}

void SocketSerialLine::Push() {
  std::size_t sent = 0;
  while (sent < m_out.size()) {
    const ssize_t n =
        ::send(m_fd, m_out.data() + sent, m_out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else if (errno != EINTR) {
      // A connection that refuses bytes is broken: it goes as a peer that left does, with the
      // system's reason, once (the line itself stays, for the next connection).
      LoseConnection(SystemReason(errno));
      return;
    }
  }
  m_out.erase(0, sent);
}

bool SocketSerialLine::WaitUntilSent(std::chrono::milliseconds limit) {
  const WaitBudget budget(limit);
  while (Connected() && !m_out.empty()) {
    if (budget.Spent()) return false;
    pollfd ready{m_fd, POLLOUT, 0};
    ::poll(&ready, 1, ToQtMillis(budget.NextSlice()));
    Push();
  }
  // Then until the peer has taken what the system holds, as a serial port drains: otherwise a
  // peer that stopped reading would swallow whole pages unseen. No event tells, so look often.
  while (Connected()) {
    const Result<std::int64_t> unsent = UnsentSocketBytes(m_fd);
    if (!unsent) {
      LoseConnection(unsent.error());
      break;
    }
    if (*unsent == 0) break;
    if (budget.Spent()) return false;
    QThread::msleep(
        static_cast<unsigned long>(ToQtMillis(std::min(budget.NextSlice(), kDrainLookInterval))));
  }
  return Failure().empty() && !PeerLeft();
}

void SocketSerialLine::DiscardInput() {
  if (!Connected() || PeerLeft()) return;
  while (m_socket->bytesAvailable() > 0) m_socket->readAll();
}

// --- tcp:HOST:PORT ---

TcpSerialLine::TcpSerialLine(QObject* parent) : SocketSerialLine(parent) {
  m_retry.setSingleShot(true);
  m_retry.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kRetryInterval));
  connect(&m_retry, &QTimer::timeout, this, &TcpSerialLine::Attempt);
}

TcpSerialLine::~TcpSerialLine() { Close(); }

Status TcpSerialLine::Open(const std::string& host, std::uint16_t port) {
  Close();
  m_host = host;
  m_port = port;
  m_open = true;
  m_down = false;
  Opened("tcp:" + Endpoint(host, port));
  Attempt();
  return Status::Ok();
}

void TcpSerialLine::Close() {
  Closed();
  m_open = false;
  m_retry.stop();
  DropPeer();
  if (m_attempt) {
    m_attempt->disconnect(this);
    m_attempt->abort();
    m_attempt->deleteLater();
    m_attempt = nullptr;
  }
}

std::string TcpSerialLine::AttachHint() const {
  return "LINE: connecting to the serial server at " + Endpoint(m_host, m_port);
}

void TcpSerialLine::Attempt() {
  if (!m_open || m_socket || m_attempt) return;
  auto* socket = new QTcpSocket(this);
  m_attempt = socket;
  connect(socket, &QTcpSocket::connected, this, [this, socket] {
    if (socket != m_attempt) return;
    socket->disconnect(this);
    m_attempt = nullptr;
    Adopt(socket);
    m_down = false;
    Report("LINE: connected to the serial server at " + Endpoint(m_host, m_port));
  });
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { AttemptFailed(socket); });
  socket->connectToHost(QString::fromStdString(m_host), m_port);
}

void TcpSerialLine::AttemptFailed(QTcpSocket* socket) {
  if (socket != m_attempt) return;
  const std::string reason = socket->errorString().toStdString();
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  m_attempt = nullptr;
  Retry("LINE: cannot connect to the serial server at " + Endpoint(m_host, m_port) + ": " + reason);
}

void TcpSerialLine::PeerClosed(const std::string& reason) {
  Retry("LINE: lost the connection to the serial server at " + Endpoint(m_host, m_port) + ": " +
        reason);
}

void TcpSerialLine::Retry(const std::string& line) {
  if (!m_open) return;
  // One line when the connection goes, not one per attempt that fails after it.
  if (!m_down) {
    Report(line + "; trying again every " + std::to_string(kRetryInterval.count()) + " s");
    m_down = true;
  }
  m_retry.start();
}

// --- listen:[ADDRESS:]PORT ---

ListenSerialLine::ListenSerialLine(QObject* parent) : SocketSerialLine(parent) {
  connect(&m_server, &QTcpServer::newConnection, this, &ListenSerialLine::Accept);
  connect(&m_server, &QTcpServer::acceptError, this, [this] {
    Fail("cannot accept connections on " + m_where + ": " + m_server.errorString().toStdString());
  });
}

ListenSerialLine::~ListenSerialLine() { Close(); }

Status ListenSerialLine::Open(const std::string& address, std::uint16_t port) {
  Close();
  QHostAddress host;
  if (!host.setAddress(QString::fromStdString(address)))
    return Error{"cannot listen on " + Endpoint(address, port) + ": not an IP address"};
  if (!m_server.listen(host, port)) {
    return Error{"cannot listen on " + Endpoint(address, port) + ": " +
                 m_server.errorString().toStdString()};
  }
  m_where = Endpoint(address, m_server.serverPort());
  Opened("listen:" + m_where);
  return Status::Ok();
}

void ListenSerialLine::Close() {
  Closed();
  DropPeer();
  m_server.close();
}

std::string ListenSerialLine::AttachHint() const {
  return "LINE: waiting for the handheld on " + m_where;
}

void ListenSerialLine::Accept() {
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    // The peer may have gone without its report having come yet: look now.
    if (Connected()) m_socket->waitForReadyRead(0);
    if (Connected()) {
      Report("LINE: refused a connection from " + PeerName(*socket) + ": " + m_peerName +
             " is connected");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    DropPeer();  // one that has gone but whose report has not come yet
    Adopt(socket);
    Report("LINE: handheld connected from " + PeerName(*socket));
  }
}

void ListenSerialLine::ReleaseStalledPeer(std::chrono::milliseconds limit) {
  if (!Connected() || PeerLeft()) return;
  const std::string peer = m_peerName;
  DropPeer();
  PeerGone();
  Report("LINE: let the handheld at " + peer + " go: it read nothing for " + Seconds(limit) +
         " s; waiting for the next on " + m_where);
}

void ListenSerialLine::PeerClosed(const std::string& /*reason*/) {
  Report("LINE: the handheld closed the connection; waiting for the next on " + m_where);
}

}  // namespace lumaret

#include "link/socket_serial_line.h"

#include <QHostAddress>
#include <QThread>

#include <algorithm>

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
  return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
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
  NewHandheld();
  socket->setParent(this);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket->setReadBufferSize(kSocketReadBuffer);
  connect(socket, &QTcpSocket::readyRead, this, &SocketSerialLine::QueueDataCheck);
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnSocketGone(socket); });
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
    if (socket->state() != QAbstractSocket::ConnectedState) OnSocketGone(socket);
  });
  QueueDataCheck();
}

bool SocketSerialLine::DropPeer() {
  if (!m_socket) return false;
  QTcpSocket* socket = m_socket;
  m_socket = nullptr;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  return true;
}

void SocketSerialLine::OnSocketGone(QTcpSocket* socket) {
  if (socket != m_socket) return;
  LoseConnection(socket->errorString().toStdString());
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
  return std::nullopt;
}

bool SocketSerialLine::WaitForBytes(std::chrono::milliseconds slice) {
  if (!Failure().empty() || PeerLeft()) return false;
  if (BytesWaiting() > 0) return true;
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
  // A connection that refuses bytes is broken: it goes as a peer that left does, with the
  // system's reason, once (the line itself stays, for the next connection). Qt reports an error
  // inside flush() the same way, through the socket's own signals.
  if (m_socket->write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size())) {
    LoseConnection(m_socket->errorString().toStdString());
    return;
  }
  // Hands the bytes to the system now: no event loop runs while a request is served.
  m_socket->flush();
}

bool SocketSerialLine::WaitUntilSent(std::chrono::milliseconds limit) {
  const WaitBudget budget(limit);
  while (Connected() && m_socket->bytesToWrite() > 0) {
    if (budget.Spent()) return false;
    m_socket->waitForBytesWritten(ToQtMillis(budget.NextSlice()));
  }
  // Then until the peer has taken what the system holds, as a serial port drains: otherwise a
  // peer that stopped reading would swallow whole pages unseen. No event tells, so look often.
  while (Connected()) {
    const Result<std::int64_t> unsent = UnsentSocketBytes(m_socket->socketDescriptor());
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
      Report("LINE: refused a connection from " + PeerName(*socket) + ": " + PeerName(*m_socket) +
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

void ListenSerialLine::PeerClosed(const std::string& /*reason*/) {
  Report("LINE: the handheld closed the connection; waiting for the next on " + m_where);
}

}  // namespace lumaret

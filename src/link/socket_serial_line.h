// The line as a TCP connection, whose bytes are the line's bytes both ways (no Telnet, no
// framing). TcpSerialLine connects to a serial server (`--device tcp:HOST:PORT`) and, while it
// cannot or has lost the connection, tries again every kRetryInterval; ListenSerialLine
// (`--device listen:[ADDRESS:]PORT`) serves one handheld at a time and refuses a second while
// one is connected. While no peer is connected no request can arrive and what is written is
// dropped. Each change of state is one log line, never a failure: a connection that refuses a
// write goes as one that closed, with the system's reason; only a server that can no longer
// accept fails the line. Sent means taken by the peer, not only handed to the system. A peer that
// half-closes (shuts down only its sending side) can still read: what it sent stays readable, a
// request it sent whole is answered, and it goes once its bytes are used up and the line listens
// again or a byte is read that is not there. What the line writes goes through a descriptor of its
// own, since Qt closes its socket both ways at the end of the peer's input. A handheld we listen
// for that stops reading is let go when the delivery gives it up, and the next one is served.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <string>

#include "common/result.h"
#include "link/event_loop_line.h"

namespace lumaret {

inline constexpr std::chrono::seconds kRetryInterval{3};
// How often WaitUntilSent looks whether the peer has taken what the system holds.
inline constexpr std::chrono::milliseconds kDrainLookInterval{5};
// What Qt may hold of a peer's input. Without a bound it reads all the system has at each look,
// and a peer that floods during its paced answer (which throws it all away at the end) would grow
// the proxy by the system's whole receive window each time; with it, the rest waits in the system
// and the peer is held back.
inline constexpr qint64 kSocketReadBuffer = qint64{64} * 1024;

// The byte operations on whichever socket is the peer now.
class SocketSerialLine : public EventLoopLine {
  Q_OBJECT

 public:
  std::int64_t BytesWaiting() override;
  std::optional<char> ReadByte() override;
  bool WaitForBytes(std::chrono::milliseconds slice) override;
  void Write(std::string_view bytes) override;
  bool WaitUntilSent(std::chrono::milliseconds limit) override;
  void DiscardInput() override;

 protected:
  explicit SocketSerialLine(QObject* parent) : EventLoopLine(parent) {}
  void NotificationChanged(bool on) override;
  bool Connected() const;
  // The socket becomes the peer.
  void Adopt(QTcpSocket* socket);
  // Lets the peer go (it has gone, or the line closes); false when there was none.
  bool DropPeer();
  // The peer has gone by itself; reason is the socket's own.
  virtual void PeerClosed(const std::string& reason) = 0;
  static std::string PeerName(const QTcpSocket& socket);

  QTcpSocket* m_socket = nullptr;  // a child, let go with deleteLater
  std::string m_peerName;          // the socket forgets it when the peer goes

 private:
  void OnSocketGone(QTcpSocket* socket);
  // Hands the system as much of m_out as it takes now.
  void Push();
  // A peer that half-closed goes once nothing it sent is left to read.
  void EndIfDrained();
  // The connection is over (gone, or refused a write): the peer goes with the reason, once.
  void LoseConnection(const std::string& reason);

  int m_fd = -1;      // the peer's connection, ours to write and kept after its half-close
  std::string m_out;  // written, not yet taken by the system
  bool m_halfClosed = false;
  std::string m_closeReason;  // the socket's, kept for when a half-closed peer goes
};

class TcpSerialLine : public SocketSerialLine {
  Q_OBJECT

 public:
  explicit TcpSerialLine(QObject* parent = nullptr);
  ~TcpSerialLine() override;

  // Starts connecting; never fails, since a server that is not there yet is tried again.
  Status Open(const std::string& host, std::uint16_t port);
  void Close() override;
  bool IsOpen() const override { return m_open; }
  std::string AttachHint() const override;

 private:
  void PeerClosed(const std::string& reason) override;
  void Attempt();
  void AttemptFailed(QTcpSocket* socket);
  void Retry(const std::string& line);

  std::string m_host;
  std::uint16_t m_port = 0;
  QTcpSocket* m_attempt = nullptr;  // a child, let go with deleteLater
  QTimer m_retry;
  bool m_open = false;
  bool m_down = false;  // the last state reported: no connection
};

class ListenSerialLine : public SocketSerialLine {
  Q_OBJECT

 public:
  explicit ListenSerialLine(QObject* parent = nullptr);
  ~ListenSerialLine() override;

  // Listens on address (an IP address) and port; fails when the port cannot be had.
  Status Open(const std::string& address, std::uint16_t port);
  void Close() override;
  bool IsOpen() const override { return m_server.isListening(); }
  std::string AttachHint() const override;
  std::uint16_t Port() const { return m_server.serverPort(); }
  void ReleaseStalledPeer(std::chrono::milliseconds limit) override;

 private:
  void PeerClosed(const std::string& reason) override;
  void Accept();

  QTcpServer m_server;
  std::string m_where;
};

}  // namespace lumaret

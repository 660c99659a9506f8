/*
 * Opens a raw, non-blocking pseudo-terminal pair and moves bytes through its master end. Reads and
 * writes take what the kernel allows at that moment, and the wait calls poll for more. The object
 * owns the master and, if asked to hold it, the far side as well, and closes them when destroyed.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/pty.h"

namespace lumaret {

namespace {

// Reads errno itself, so it must be called before anything else that could change it.
std::string SystemReason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Starts from the current settings, so what cfmakeraw and the speeds leave alone is kept. Raw mode
// passes bytes through unchanged, with no echo or line editing.
bool SetRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B9600);
  ::cfsetospeed(&tio, B9600);
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

short Poll(int fd, short events, std::chrono::milliseconds limit) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, static_cast<int>(limit.count()));
  } while (rc < 0 && errno == EINTR);
  return rc > 0 ? p.revents : static_cast<short>(0);
}

}  // namespace

Result<std::unique_ptr<PseudoTerminal>> PseudoTerminal::Open(FarSide farSide) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    return Error{SystemReason("cannot open a pseudo-terminal")};
  }
  if (!SetRaw(master) || !SetRaw(slave) ||
      ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0 ||
      ::fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(slave, F_SETFD, FD_CLOEXEC) != 0) {
    Error error{SystemReason("cannot set up the pseudo-terminal")};
    ::close(master);
    ::close(slave);
    return error;
  }
  // A far side kept open here prevents the hang-up when an emulator closes its own descriptor. The
  // -1 tells the destructor there is nothing to close.
  if (farSide == FarSide::kLeftToOthers) {
    ::close(slave);
    slave = -1;
  }
  return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(master, slave, name));
}

PseudoTerminal::PseudoTerminal(int master, int heldFarSide, std::string farSidePath)
    : m_master(master), m_heldFarSide(heldFarSide), m_farSidePath(std::move(farSidePath)) {}

PseudoTerminal::~PseudoTerminal() {
  if (m_heldFarSide >= 0) ::close(m_heldFarSide);
  ::close(m_master);
}

// A far side held by this object counts as open too, so this tells of others only after
// kLeftToOthers.
bool PseudoTerminal::FarSideAttached() const {
  // Linux reports a hang-up on the master for as long as no descriptor of the other side is open.
  return (Poll(m_master, POLLIN, std::chrono::milliseconds(0)) & POLLHUP) == 0;
}

Status PseudoTerminal::ReadAvailable(std::string& into) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(m_master, chunk, sizeof chunk);
    if (n > 0) {
      into.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: nothing more now; EIO: nobody holds the other side, which is not an error here.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO) return Status::Ok();
    return Error{SystemReason("pseudo-terminal read")};
  }
}

// Returns how many bytes the kernel took, which may be 0 when its queue is full; the rest is for
// the caller to offer again.
Result<std::size_t> PseudoTerminal::WriteSome(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return Error{SystemReason("pseudo-terminal write")};
  }
  return done;
}

// A hang-up ends the poll at once but is not input, so false can come well before the limit.
bool PseudoTerminal::WaitReadable(std::chrono::milliseconds limit) const {
  return (Poll(m_master, POLLIN, limit) & POLLIN) != 0;
}

bool PseudoTerminal::WaitWritable(std::chrono::milliseconds limit) const {
  return (Poll(m_master, POLLOUT, limit) & POLLOUT) != 0;
}

void PseudoTerminal::DiscardInput() { ::tcflush(m_master, TCIFLUSH); }

}  // namespace lumaret

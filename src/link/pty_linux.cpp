#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/pty.h"
#include "link/tty.h"

namespace lumaret {

namespace {

// Gives the events seen, or 0 for both a timeout and a failed poll. POLLHUP can come back without
// being asked for, which FarSideAttached relies on.
short Poll(int fd, short events, std::chrono::milliseconds limit) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, static_cast<int>(limit.count()));
  } while (rc < 0 && errno == EINTR);
  return rc > 0 ? p.revents : static_cast<short>(0);
}

// Both sides raw, the master non-blocking, neither inherited by the programs we start.
Status SetUpPair(int master, int slave) {
  if (Status raw = SetRawLine(master); !raw) return raw;
  if (Status raw = SetRawLine(slave); !raw) return raw;
  if (::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0)
    return Error{SystemReason("fcntl", errno)};
  if (::fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(slave, F_SETFD, FD_CLOEXEC) != 0)
    return Error{SystemReason("fcntl", errno)};
  return Status::Ok();
}

}  // namespace

Result<std::unique_ptr<PseudoTerminal>> PseudoTerminal::Open(FarSide farSide) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    return Error{SystemReason("cannot open a pseudo-terminal", errno)};
  }
  if (const Status set = SetUpPair(master, slave); !set) {
    ::close(master);
    ::close(slave);
    return Error{"cannot set up the pseudo-terminal: " + set.error()};
  }
  if (farSide == FarSide::kLeftToOthers) {
    ::close(slave);
    slave = -1;
  }
  return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(master, slave, name));
}

PseudoTerminal::PseudoTerminal(int master, int heldFarSide, std::string farSidePath)
    : m_master(master), m_heldFarSide(heldFarSide), m_farSidePath(std::move(farSidePath)) {}

PseudoTerminal::~PseudoTerminal() {
  ReleaseLineLock(m_lockFolder, m_farSidePath, m_lineLock);
  if (m_watch >= 0) ::close(m_watch);
  if (m_heldFarSide >= 0) ::close(m_heldFarSide);
  ::close(m_master);
}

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
    return Error{SystemReason("pseudo-terminal read", errno)};
  }
}

Result<std::size_t> PseudoTerminal::WriteSome(std::string_view bytes) {
  std::size_t done = 0;
  // A full queue ends the loop with a partial count: of 10 bytes with room for 6, it returns 6 and
  // the caller keeps the other 4.
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return Error{SystemReason("pseudo-terminal write", errno)};
  }
  return done;
}

bool PseudoTerminal::WaitReadable(std::chrono::milliseconds limit) const {
  pollfd p[2] = {{m_master, POLLIN, 0}, {m_watch, POLLIN, 0}};
  int rc;
  do {
    // Without a watch only the first entry is polled. Far-side news ends the wait too, so false
    // may come before the limit.
    rc = ::poll(p, m_watch >= 0 ? 2 : 1, static_cast<int>(limit.count()));
  } while (rc < 0 && errno == EINTR);
  return rc > 0 && (p[0].revents & POLLIN) != 0;
}

bool PseudoTerminal::WaitWritable(std::chrono::milliseconds limit) const {
  return (Poll(m_master, POLLOUT, limit) & POLLOUT) != 0;
}

void PseudoTerminal::DiscardInput() { ::tcflush(m_master, TCIFLUSH); }

Status PseudoTerminal::LockLine(const std::string& lockFolder, const std::string& link) {
  if (m_lineLock >= 0) return Status::Ok();
  Result<int> lock = TakeLineLock(lockFolder, m_farSidePath, link);
  if (!lock) return Error{lock.error()};
  m_lineLock = *lock;
  m_lockFolder = lockFolder;
  return Status::Ok();
}

void PseudoTerminal::DiscardUnreadOutput() {
  // What the master wrote and nobody has read sits in the far side's input queue, so the flush
  // goes through the held far-side descriptor; without one, nothing is dropped.
  if (m_heldFarSide >= 0) ::tcflush(m_heldFarSide, TCIFLUSH);
}

// Linux tells opens and closes of a device node through inotify like those of any file, so the
// pair need not hang up (and the master spin on its hang-up) for us to see an emulator go.
Status PseudoTerminal::WatchFarSide() {
  // Only what happens after the watch is added gets reported, so the far-side descriptor held
  // since Open is not counted as an opener.
  m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_watch < 0) return Error{SystemReason("cannot watch the pseudo-terminal", errno)};
  if (::inotify_add_watch(m_watch, m_farSidePath.c_str(),
                          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    Error error{SystemReason("cannot watch " + m_farSidePath, errno)};
    ::close(m_watch);
    m_watch = -1;
    return error;
  }
  return Status::Ok();
}

std::vector<int> PseudoTerminal::FarSideNews() {
  std::vector<int> news;
  if (m_watch < 0) return news;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return news;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_OPEN) news.push_back(+1);
      if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) news.push_back(-1);
      // Records vary in length: len bytes of name follow the fixed part. With two nameless 16-byte
      // records n is 32, and at goes 0, 16, 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

Status MakeDeviceLink(const std::string& link, const std::string& target,
                      const std::string& lockFolder) {
  struct stat info {};
  if (::lstat(link.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode))
      return Error{link + " exists and is not a symbolic link; it is left as it is"};
    char old[4096] = {};
    const ssize_t n = ::readlink(link.c_str(), old, sizeof old - 1);
    const std::string oldTarget = n > 0 ? std::string(old, static_cast<std::size_t>(n)) : "";
    if (const std::string holder =
            oldTarget.empty() || oldTarget == target ? "" : LinkHolder(lockFolder, oldTarget, link);
        !holder.empty()) {
      return Error{link + " is the line of another program: it points to " + oldTarget +
                   ", in use by " + holder};
    }
    if (::unlink(link.c_str()) != 0 && errno != ENOENT)
      return Error{SystemReason("cannot replace the stale link " + link, errno)};
  } else if (errno != ENOENT) {
    return Error{SystemReason("cannot make the link " + link, errno)};
  }
  if (::symlink(target.c_str(), link.c_str()) != 0)
    return Error{SystemReason("cannot make the link " + link, errno)};
  return Status::Ok();
}

void RemoveDeviceLink(const std::string& link, const std::string& target) {
  char now[4096] = {};
  const ssize_t n = ::readlink(link.c_str(), now, sizeof now - 1);
  // A link that points elsewhere by now is not ours and stays.
  if (n > 0 && std::string(now, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

}  // namespace lumaret

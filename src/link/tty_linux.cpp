#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "link/serial_line.h"
#include "link/tty.h"

namespace lumaret {

namespace {

// kDefaultBaud as the terminal interface names it.
constexpr speed_t kDefaultSpeed = B9600;
static_assert(kDefaultBaud == 9600, "kDefaultSpeed must name kDefaultBaud");

// Signal 0 only tests for the process; EPERM means it exists but belongs to another user. Zero and
// negative pids are ruled out first, since kill takes them as process groups.
bool Alive(long pid) {
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Without a name the kernel's own for the process is read; if that fails too, the pid stands
// alone.
std::string Described(long pid, std::string name) {
  if (name.empty()) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, name);
  }
  return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

// The path less "/dev/", every '/' made '_', as lock files name a device.
std::string LockName(const std::string& path) {
  std::string name = path.starts_with("/dev/") ? path.substr(5) : path;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

std::string LineLockPath(const std::string& folder, const std::string& device) {
  return folder + "/lumaret." + LockName(device);
}

// The device a path names, links followed; the path itself when it cannot be resolved.
std::string Resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : path;
}

// Qt's lock file: "LCK.." and the device's lock name; its first line is the holder's pid, the
// second its program name.
std::string FromQtLockFile(const std::string& path) {
  const std::string name = LockName(path);
  for (const char* folder : {"/run/lock/", "/var/lock/"}) {
    std::ifstream lock(folder + ("LCK.." + name));
    long pid = 0;
    std::string program;
    if (!(lock >> pid)) continue;
    // Skips the newline after the pid, or getline would read an empty program name.
    lock.ignore(1);
    std::getline(lock, program);
    if (Alive(pid)) return Described(pid, program);
  }
  return {};
}

// /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:19:6 0 EOF", the device in hex.
std::string FromLockTable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  char device[64];
  // Written as the table writes it, so the text compares whole: major 0, minor 25 and inode 6 give
  // "00:19:6".
  std::snprintf(device, sizeof device, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  std::ifstream table("/proc/locks");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string number;
    std::string kind;
    std::string mode;
    std::string access;
    std::string where;
    long pid = 0;
    // A line for a waiting lock has an extra "->" field, so reading its pid fails and only a
    // holder is matched.
    if (fields >> number >> kind >> mode >> access >> pid >> where && kind == "FLOCK" &&
        where == device && Alive(pid)) {
      return Described(pid, {});
    }
  }
  return {};
}

// Our pid and the link, each on a line of its own, as the whole text of the lock file fd.
Status WriteLockText(int fd, const std::string& link) {
  const std::string text = std::to_string(::getpid()) + "\n" + link + "\n";
  if (::ftruncate(fd, 0) != 0) return Error{SystemReason(errno)};
  const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  if (written < 0) return Error{SystemReason(errno)};
  if (static_cast<std::size_t>(written) != text.size()) return Error{"the text was cut short"};
  return Status::Ok();
}

}  // namespace

Status SetRawLine(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return Error{SystemReason("tcgetattr", errno)};
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // cfmakeraw sets eight data bits and no parity but leaves the stop bits and RTS/CTS as they
  // were.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  ::cfsetispeed(&tio, kDefaultSpeed);
  ::cfsetospeed(&tio, kDefaultSpeed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return Error{SystemReason("tcsetattr", errno)};
  return Status::Ok();
}

bool IsPseudoTerminalPath(const std::string& path) {
  // The majors of the far sides of Unix 98 pseudo-terminals (the kernel's devices.txt).
  constexpr unsigned kFirstMajor = 136;
  constexpr unsigned kLastMajor = 143;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  return major(info.st_rdev) >= kFirstMajor && major(info.st_rdev) <= kLastMajor;
}

Status DrainSystemOutput(std::intptr_t handle) {
  while (::tcdrain(static_cast<int>(handle)) != 0) {
    if (errno != EINTR) return Error{SystemReason("tcdrain", errno)};
  }
  return Status::Ok();
}

// The lock belongs to the open file, so a second open conflicts even within one process. Only an
// interrupted call is repeated; a lock held elsewhere returns at once.
Status LockDevice(std::intptr_t handle) {
  while (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return Error{SystemReason("flock", errno)};
  }
  return Status::Ok();
}

std::string DeviceHolder(const std::string& path) {
  if (std::string holder = FromQtLockFile(path); !holder.empty()) return holder;
  return FromLockTable(path);
}

Result<int> TakeLineLock(const std::string& folder, const std::string& device,
                         const std::string& link) {
  if (folder.empty())
    return Error{
        "no folder for the line's lock: neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME nor "
        "HOME names one"};
  // Start-up makes and checks the folder; one made here (the runtime folder there, ours missing)
  // is the user's alone as well.
  static_cast<void>(::mkdir(folder.c_str(), S_IRWXU));
  const std::string path = LineLockPath(folder, device);
  // Read-only is enough to lock, and lets a file another user left be locked and reused (its
  // text then stays as it was). A file removed between our open and our lock is no longer the
  // lock: then open again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | kFlags, 0644);
    const bool ours = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | kFlags, 0644);
    if (fd < 0) return Error{SystemReason("cannot make the lock file " + path, errno)};
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return Error{"the lock file " + path + " is not a regular file"};
    }
    if (const Status locked = LockDevice(fd); !locked) {
      ::close(fd);
      const std::string holder = FromLockTable(path);
      return Error{device + " is in use by " + (holder.empty() ? "another program" : holder)};
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev) {
      // The text names the link we keep, which LinkHolder reads: a lock we can write must hold it.
      if (const Status written = ours ? WriteLockText(fd, link) : Status::Ok(); !written) {
        ::close(fd);
        return Error{"cannot write the lock file " + path + ": " + written.error()};
      }
      return fd;
    }
    ::close(fd);
  }
  return Error{"cannot lock " + path + ": it is replaced as it is locked"};
}

void ReleaseLineLock(const std::string& folder, const std::string& device, int lock) {
  if (lock < 0) return;
  ::unlink(LineLockPath(folder, device).c_str());
  ::close(lock);
}

std::string LineLockHolder(const std::string& folder, const std::string& device) {
  if (folder.empty()) return {};
  return FromLockTable(LineLockPath(folder, Resolved(device)));
}

std::string LinkHolder(const std::string& folder, const std::string& device,
                       const std::string& link) {
  if (folder.empty()) return {};
  const std::string path = LineLockPath(folder, Resolved(device));
  std::string holder = FromLockTable(path);
  if (holder.empty()) return holder;
  std::ifstream lock(path);
  std::string pid;
  std::string kept;
  std::getline(lock, pid);
  std::getline(lock, kept);
  return kept == link ? holder : std::string();
}

}  // namespace lumaret

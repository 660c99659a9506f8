#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>

#include "process/child_work.h"

namespace lumaret {
namespace {

// How the child tells how it ended; any other end is a failure.
constexpr int kExitMemory = 3;
constexpr int kExitFailed = 4;

// How often the wait for the child looks at the clock and the stop request, at the latest: a
// stop signal also cuts the wait short.
constexpr int kSliceMs = 10;

constexpr std::size_t kChunk = std::size_t{64} * 1024;

// Every message, either way, is its length in 8 bytes (this machine's order), then its bytes.
using Length = std::uint64_t;

// The address space this process holds now (VmSize), in bytes; 0 when /proc does not tell.
std::uintmax_t AddressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uintmax_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE));
}

// The proxy's handlers (a stop signal writes to the proxy's own pipe) are not the child's: it
// ends as the signal's default says.
void DefaultHandlers() {
  for (int signo = 1; signo < NSIG; ++signo) {
    struct sigaction action {};
    if (::sigaction(signo, nullptr, &action) != 0) continue;
    const bool handled = (action.sa_flags & SA_SIGINFO) != 0 ||
                         (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
    if (handled) ::signal(signo, SIG_DFL);
  }
}

bool SendAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReceiveAll(int fd, char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string Message(std::string_view bytes) {
  const Length length = bytes.size();
  std::string message(sizeof length, '\0');
  std::memcpy(message.data(), &length, sizeof length);
  message.append(bytes);
  return message;
}

// The child: holds none of the proxy's files but its standard ones and its end of the socket,
// answers each input until the socket closes.
[[noreturn]] void Serve(ChildHandler handler, std::uintmax_t memoryBytes, pid_t parent,
                        int socket) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that ended before the line above would never send the signal.
  if (::getppid() != parent) ::_exit(kExitFailed);
  DefaultHandlers();
  if (socket > 3) ::close_range(3, static_cast<unsigned>(socket) - 1, 0);
  ::close_range(static_cast<unsigned>(socket) + 1, ~0U, 0);
  if (const std::uintmax_t addressSpace = AddressSpaceBytes();
      memoryBytes > 0 && addressSpace > 0) {
    const auto cap = static_cast<rlim_t>(addressSpace + memoryBytes);
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  try {
    for (;;) {
      Length length = 0;
      if (!ReceiveAll(socket, reinterpret_cast<char*>(&length), sizeof length)) ::_exit(0);
      std::string input(length, '\0');
      if (!ReceiveAll(socket, input.data(), input.size())) ::_exit(kExitFailed);
      const std::string answer = Message(handler(input));
      if (!SendAll(socket, answer.data(), answer.size())) ::_exit(kExitFailed);
    }
  } catch (const std::bad_alloc&) {
    ::_exit(kExitMemory);
  } catch (...) {
    ::_exit(kExitFailed);
  }
}

}  // namespace

bool ChildWorker::Start(const ChildLimits& limits) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    Serve(m_handler, limits.memoryBytes, parent, ends[1]);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return false;
  }
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  m_pid = pid;
  m_socket = ends[0];
  m_memoryBytes = limits.memoryBytes;
  return true;
}

void ChildWorker::End() {
  if (m_socket >= 0) ::close(m_socket);
  m_socket = -1;
  if (m_pid <= 0) return;
  ::kill(static_cast<pid_t>(m_pid), SIGKILL);
  while (::waitpid(static_cast<pid_t>(m_pid), nullptr, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

ChildOutcome ChildWorker::Run(std::string_view input, const ChildLimits& limits,
                              const StopToken& stop) {
  ChildOutcome outcome;
  if (m_pid > 0) {
    // A child that has ended since its last input (something killed it) is replaced.
    const pid_t ended = ::waitpid(static_cast<pid_t>(m_pid), nullptr, WNOHANG);
    if (ended != 0) m_pid = -1;
    if (ended != 0 || m_memoryBytes != limits.memoryBytes) End();
  }
  if (m_pid <= 0 && !Start(limits)) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  const std::string message = Message(input);
  std::size_t sent = 0;
  std::string received;
  std::optional<Length> length;  // the result's, once its first 8 bytes are in
  std::string buffer(kChunk, '\0');
  std::optional<ChildEnd> cut;
  bool broken = false;  // the child closed its end or could not be written to
  while (!length || received.size() < *length + sizeof(Length)) {
    if (stop.StopRequested()) {
      cut = ChildEnd::kStopped;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (limits.time.count() > 0 && left.count() <= 0) {
      cut = ChildEnd::kTime;
      break;
    }
    pollfd wait{m_socket, static_cast<short>(sent < message.size() ? POLLIN | POLLOUT : POLLIN), 0};
    const int slice = limits.time.count() > 0
                          ? static_cast<int>(std::min<std::int64_t>(left.count(), kSliceMs))
                          : kSliceMs;
    if (::poll(&wait, 1, slice) <= 0) continue;  // a slice passed, or a signal came
    if (sent < message.size() && (wait.revents & POLLOUT) != 0) {
      const ssize_t n = ::send(m_socket, message.data() + sent,
                               std::min(kChunk, message.size() - sent), MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        broken = true;
        break;
      }
    }
    if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = ::recv(m_socket, buffer.data(), buffer.size(), 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        broken = true;
        break;
      }
      if (n > 0) received.append(buffer, 0, static_cast<std::size_t>(n));
      if (!length && received.size() >= sizeof(Length)) {
        Length value = 0;
        std::memcpy(&value, received.data(), sizeof value);
        length = value;
      }
    }
  }
  if (cut) {
    End();
    outcome.end = *cut;
  } else if (broken) {
    // The child ended, or is ending: how, its exit status tells.
    ::shutdown(m_socket, SHUT_RDWR);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(m_pid), &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    End();
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitMemory) outcome.end = ChildEnd::kMemory;
  } else {
    outcome.end = ChildEnd::kDone;
    outcome.result = received.substr(sizeof(Length));
  }
  return outcome;
}

}  // namespace lumaret

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <new>
#include <optional>

#include "process/child_work.h"

namespace lumaret {
namespace {

// How the child tells how it ended; any other end is a failure.
constexpr int kExitDone = 0;
constexpr int kExitMemory = 3;
constexpr int kExitFailed = 4;

// How often the wait for the child looks at the clock and the stop request, at the latest: a
// stop signal also cuts the wait short.
constexpr int kSliceMs = 10;

constexpr std::size_t kReadBytes = std::size_t{64} * 1024;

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

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void BeChild(const std::function<std::string()>& work, const ChildLimits& limits,
                          std::uintmax_t addressSpace, pid_t parent, int writeEnd) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that ended before the line above would never send the signal.
  if (::getppid() != parent) ::_exit(kExitFailed);
  DefaultHandlers();
  if (limits.memoryBytes > 0 && addressSpace > 0) {
    const auto cap = static_cast<rlim_t>(addressSpace + limits.memoryBytes);
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  int code = kExitDone;
  try {
    if (!WriteAll(writeEnd, work())) code = kExitFailed;
  } catch (const std::bad_alloc&) {
    code = kExitMemory;
  } catch (...) {
    code = kExitFailed;
  }
  ::_exit(code);
}

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildOutcome RunInChild(const std::function<std::string()>& work, const ChildLimits& limits,
                        const StopToken& stop) {
  ChildOutcome outcome;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return outcome;
  int readEnd = ends[0];
  int writeEnd = ends[1];
  const std::uintmax_t addressSpace = AddressSpaceBytes();
  const pid_t parent = ::getpid();
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  const pid_t pid = ::fork();
  if (pid == 0) {
    Close(readEnd);
    BeChild(work, limits, addressSpace, parent, writeEnd);
  }
  Close(writeEnd);
  if (pid < 0) {
    Close(readEnd);
    return outcome;
  }

  std::string result;
  std::string buffer(kReadBytes, '\0');
  std::optional<ChildEnd> cut;
  while (!cut) {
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
    pollfd wait{readEnd, POLLIN, 0};
    const int slice = limits.time.count() > 0
                          ? static_cast<int>(std::min<std::int64_t>(left.count(), kSliceMs))
                          : kSliceMs;
    const int ready = ::poll(&wait, 1, slice);
    if (ready <= 0) continue;  // a slice passed, or a signal came
    const ssize_t n = ::read(readEnd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child has sent all it will
    result.append(buffer, 0, static_cast<std::size_t>(n));
  }
  Close(readEnd);
  if (cut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (cut) {
    outcome.end = *cut;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kExitDone) {
    outcome.end = ChildEnd::kDone;
    outcome.result = std::move(result);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kExitMemory) {
    outcome.end = ChildEnd::kMemory;
  }
  return outcome;
}

}  // namespace lumaret

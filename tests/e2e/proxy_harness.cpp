/*
 * Runs the lumaret program as a child process and plays the other end of its line, so a test can
 * send requests, read answers and inspect the log, the trace and the exit status. Start writes the
 * config and settings, opens a pseudo-terminal and pipes, and spawns the program; AttachLine,
 * ConnectLine and AcceptProxy can later swap in another line behind the same descriptor. No thread
 * reads in the background, so loops that wait for something else also drain the output pipes.
 * WriteToProxy records trace counts, and WaitUntilTaken and WaitUntilListening compare later
 * reports against them.
 */
#include "e2e/proxy_harness.h"
#include "support/files.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace lumaret::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Longest single poll in the wait loops, and so roughly how late they notice a deadline or an
// exit.
constexpr milliseconds kSlice{50};
constexpr milliseconds kStopGrace{5000};

// The proxy writes these lines to the descriptor it is given in LUMARET_TRACE_FD: "TAKEN" when
// its intake takes waiting bytes, "LISTENING" each time it is ready for the next request.
constexpr std::string_view kListening = "LISTENING\n";
constexpr std::string_view kTaken = "TAKEN\n";
// Bytes still on their way through the pseudo-terminal when the proxy discards its input arrive
// just after it: a report of listening must hold this long to count.
constexpr milliseconds kSettle{100};
// The number in the child, the first after the three standard descriptors. The harness's own end
// of that pipe has another number.
constexpr int kTraceFd = 3;

// Adds the flag to those already set.
void SetCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  return static_cast<bool>(file);
}

// Reads what a non-blocking descriptor holds; closes it at its end.
void Drain(int& fd, std::string& into) {
  // Negative means closed or paused, so callers need not check first.
  if (fd < 0) return;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // EAGAIN means empty for now, and EINTR is left to the next call; both keep the descriptor
    // open. The -1 set below tells the wait loops that nothing more will come.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      ::close(fd);
      fd = -1;
    }
    return;
  }
}

}  // namespace

ProxyHarness::ProxyHarness(ProxyOptions options) : m_options(std::move(options)) {}

std::string ProxyHarness::WorkFolder() const {
  return m_options.workFolder.empty() ? Folder() + "/work/" : m_options.workFolder;
}

ProxyHarness::~ProxyHarness() {
  // Asked first, so the proxy can close its port and end its own children; killed if it cannot.
  if (Running()) {
    ::kill(m_pid, SIGTERM);
    // This wait keeps draining the output, so a proxy that logs while it shuts down does not stall
    // on a full pipe.
    WaitForExit(kStopGrace);
  }
  if (Running()) {
    ::kill(m_pid, SIGKILL);
    // SIGKILL cannot be caught, so a blocking wait is acceptable here, and it leaves no zombie
    // behind.
    Reap(true);
  }
  for (int fd :
       {m_master, m_slave, m_listener, m_stdout, m_pausedStdout, m_stderr, m_stdin, m_trace})
    if (fd >= 0) ::close(fd);
}

std::string ProxyHarness::Folder() const { return m_dir.Path().string(); }
std::string ProxyHarness::ConfigPath() const { return Folder() + "/ConfigB2.ini"; }
std::string ProxyHarness::SettingsPath() const { return Folder() + "/Lumaret.ini"; }

bool ProxyHarness::Start() {
  // The comma operator stores the reason, then false is returned. The other failures below use the
  // same form.
  if (!m_dir.Valid()) return m_startError = "no temporary folder", false;
  // Only the default folder is created; one named in the options is left to the caller.
  if (m_options.workFolder.empty()) ::mkdir(WorkFolder().c_str(), 0755);
  if (m_options.writeConfig) {
    // A given configText replaces the whole file. Otherwise it has five CRLF-ended lines in fixed
    // order: port, downloader, converter, work folder, protocol.
    const std::string config = m_options.configText.value_or(
        m_options.portLine + "\r\n" + m_options.downloader + "\r\n" + m_options.converter + "\r\n" +
        WorkFolder() + "\r\n" + m_options.protocol + "\r\n");
    if (!WriteFile(ConfigPath(), config)) return m_startError = "cannot write the config", false;
  }
  if (!WriteFile(SettingsPath(), m_options.settingsText))
    return m_startError = "cannot write the settings", false;

  char name[256] = {};
  if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
    return m_startError = std::string("openpty: ") + std::strerror(errno), false;
  m_slavePath = name;
  // If the proxy inherited the master, closing it in the harness would no longer hang up the line.
  SetCloseOnExec(m_master);
  SetCloseOnExec(m_slave);
  // Raw from the start, so bytes written before the proxy opens its side pass unchanged. The
  // harness keeps the slave open too: the master never sees a hang-up while the proxy starts.
  termios raw{};
  ::tcgetattr(m_slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(m_slave, TCSANOW, &raw);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

  int out[2], err[2], in[2], trace[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0 ||
      ::pipe2(trace, O_CLOEXEC) != 0)
    return m_startError = "pipe", false;
  // dup2 onto itself would keep close-on-exec.
  if (trace[1] == kTraceFd) {
    // Picks the lowest free number from 4 up, so the later dup2 onto 3 is a real copy and leaves
    // the child's descriptor open across exec.
    trace[1] = ::fcntl(kTraceFd, F_DUPFD_CLOEXEC, kTraceFd + 1);
    ::close(kTraceFd);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (m_options.stdinNull) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Comes last because one of the other pipe ends may itself be number 3; by now those in use have
  // been copied to 0, 1 or 2.
  posix_spawn_file_actions_adddup2(&actions, trace[1], kTraceFd);
  const std::string traceSetting = "LUMARET_TRACE_FD=" + std::to_string(kTraceFd);
  std::vector<char*> environment;
  // An inherited setting is left out, since with two entries of one name the child could find the
  // old one.
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!std::string_view(*entry).starts_with("LUMARET_TRACE_FD=")) environment.push_back(*entry);
  // Only the pointer is stored, so traceSetting must live until the spawn call returns.
  environment.push_back(const_cast<char*>(traceSetting.c_str()));
  environment.push_back(nullptr);

  const std::string program = std::string(LUMARET_BIN_DIR) + "/lumaret";
  std::vector<std::string> arguments = {program, "--config", ConfigPath(), "--settings",
                                        SettingsPath()};
  if (m_options.console) arguments.insert(arguments.begin() + 1, "--console");
  if (m_options.passDevice) {
    arguments.push_back("--device");
    arguments.push_back(m_slavePath);
  }
  arguments.insert(arguments.end(), m_options.extraArguments.begin(),
                   m_options.extraArguments.end());
  // exec replaces the shell in place, so m_pid remains the proxy's id, and signals and exit status
  // are the proxy's own.
  if (!m_options.shellBefore.empty()) {
    // "$0" is the program, "$@" its arguments: nothing is parsed twice.
    arguments.insert(arguments.begin(),
                     {"/bin/sh", "-c", m_options.shellBefore + "; exec \"$0\" \"$@\""});
  }
  std::vector<char*> argv;
  // These pointers lead into the strings, so arguments must not change from here on.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::close(trace[1]);
  // With the child's ends closed above, a read reports the end once no process holds the other
  // side any more.
  m_stdout = out[0];
  m_stderr = err[0];
  m_stdin = in[1];
  m_trace = trace[0];
  ::fcntl(m_stdout, F_SETFL, O_NONBLOCK);
  ::fcntl(m_stderr, F_SETFL, O_NONBLOCK);
  ::fcntl(m_trace, F_SETFL, O_NONBLOCK);
  // posix_spawn returns the error number rather than setting errno. Resetting the id keeps Running
  // and Signal from acting on it.
  if (spawned != 0) {
    m_pid = -1;
    return m_startError = program + ": " + std::strerror(spawned), false;
  }
  return true;
}

void ProxyHarness::Collect(milliseconds slice) {
  // poll skips negative descriptors, so one closed or paused pipe does not disturb the other.
  pollfd fds[2] = {{m_stdout, POLLIN, 0}, {m_stderr, POLLIN, 0}};
  if (m_stdout < 0 && m_stderr < 0) {
    Reap(false);
    // With no pipe left to watch, this sleep keeps the callers' loops from spinning until the
    // exit.
    if (!m_exit) ::poll(nullptr, 0, static_cast<int>(slice.count()));
    return;
  }
  ::poll(fds, 2, static_cast<int>(slice.count()));
  Drain(m_stdout, m_out);
  Drain(m_stderr, m_err);
  Reap(false);
}

void ProxyHarness::Reap(bool block) {
  // Once the status is taken, the system may reuse the process id, so it must not be waited for
  // again.
  if (m_pid <= 0 || m_exit) return;
  int status = 0;
  const pid_t done = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
  if (done != m_pid) return;
  // Exit code 2 is stored as 2, death by signal 9 as -9: the sign tells them apart.
  m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Counts over the whole trace gathered so far. The report includes its newline, so a half-arrived
// line does not count yet. After LISTENING, TAKEN, LISTENING the counts are 2 and 1.
std::size_t ProxyHarness::TraceCount(std::string_view report) {
  Drain(m_trace, m_traceText);
  std::size_t count = 0;
  for (std::size_t at = 0; (at = m_traceText.find(report, at)) != std::string::npos;
       at += report.size())
    ++count;
  return count;
}

std::size_t ProxyHarness::ListeningCount() { return TraceCount(kListening); }

bool ProxyHarness::WaitUntilTaken(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The baseline comes from the last write, so this belongs after WriteToProxy.
  while (TraceCount(kTaken) <= m_takenBefore) {
    if (!Running() || Clock::now() >= deadline) return false;
    pollfd fd{m_trace, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(kSlice.count()));
    LogLines();  // keeps the log pipe from filling
  }
  return true;
}

bool ProxyHarness::Idle() {
  // The count must come first, because it drains the trace that ends_with then examines. A higher
  // count alone is not enough: a TAKEN at the end means the proxy is busy again.
  return ListeningCount() > m_listeningBefore && m_traceText.ends_with(kListening);
}

void ProxyHarness::WriteToProxy(std::string_view bytes) {
  while (!bytes.empty() && m_master >= 0) {
    // Only a report that comes after these bytes were written says they were taken, or thrown
    // away with the request they arrived during. The first report is the start-up one, whenever
    // it comes.
    m_listeningBefore = std::max<std::size_t>(ListeningCount(), 1);
    // Both counts are taken before the write; taken after it, they could already include the
    // report being waited for. A partial write renews them, so they refer to the last piece. With
    // no report yet, the listening baseline is 1: the start-up report only reaches 1, and the
    // second one passes it.
    m_takenBefore = TraceCount(kTaken);
    const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{m_master, POLLOUT, 0};
      ::poll(&fd, 1, static_cast<int>(kSlice.count()));
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

// The timeout covers the whole call, and fewer than count bytes come back when it runs out.
// Reading comes before the deadline check, so bytes already waiting are returned even with a zero
// timeout.
std::string ProxyHarness::ReadFromProxy(std::size_t count, milliseconds timeout) {
  std::string bytes;
  const auto deadline = Clock::now() + timeout;
  while (bytes.size() < count && m_master >= 0) {
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (Clock::now() >= deadline) break;
    pollfd fd{m_master, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(kSlice.count()));
    // Keeps the proxy from blocking on its log while an answer is expected from it.
    Drain(m_stdout, m_out);
    Drain(m_stderr, m_err);
  }
  return bytes;
}

std::string ProxyHarness::ReadAvailable(milliseconds window) {
  // The count is out of reach, so the time window ends the read.
  return ReadFromProxy(static_cast<std::size_t>(-1) / 2, window);
}

std::string ProxyHarness::ReadUntilQuiet(milliseconds quiet, milliseconds limit) {
  std::string bytes;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    // Each call lasts the full quiet window unless 64 KiB arrive sooner. With a window of 200 ms
    // and the last byte at 50 ms, the first call returns at about 200 ms and the empty one at 400
    // ms. The limit is checked only between calls.
    const std::string more = ReadFromProxy(64 * 1024, quiet);
    if (more.empty()) break;
    bytes += more;
  }
  return bytes;
}

// Sets ended only at the end byte. A timeout, a short header, a negative length or a short payload
// returns the complete frames so far and drops the cut one. The quiet time applies to each piece,
// not to the whole answer.
ProxyHarness::Answer ProxyHarness::ReadAnswer(milliseconds quiet) {
  Answer answer;
  while (true) {
    // Every header starts with a zero byte, so an end byte at a frame boundary is unambiguous.
    std::string header = ReadFromProxy(1, quiet);
    if (header.empty()) return answer;
    if (header[0] == 4) {
      answer.ended = true;
      // The proxy discards what arrives until it listens again: the next request waits for that.
      WaitUntilListening();
      return answer;
    }
    header += ReadFromProxy(7, quiet);
    if (header.size() < 8) return answer;
    Frame frame = support::ParseHeader(header);
    if (frame.length < 0) return answer;
    frame.payload = ReadFromProxy(static_cast<std::size_t>(frame.length), quiet);
    if (frame.payload.size() != static_cast<std::size_t>(frame.length)) return answer;
    answer.frames.push_back(std::move(frame));
  }
}

// Reads single bytes so that nothing behind the end byte is consumed. The end byte stays in the
// result; if it is missing, time ran out.
std::string ProxyHarness::ReadBareAnswer(milliseconds quiet) {
  std::string answer;
  while (answer.empty() || answer.back() != 4) {
    const std::string byte = ReadFromProxy(1, quiet);
    if (byte.empty()) return answer;
    answer += byte;
  }
  WaitUntilListening();
  return answer;
}

// Takes one frame, without looking for the end byte or waiting for the proxy to listen. Header and
// payload share one deadline: if the header uses 300 of 1000 ms, about 700 remain.
std::optional<Frame> ProxyHarness::ReadFrame(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::string header = ReadFromProxy(8, timeout);
  if (header.size() < 8) return std::nullopt;
  Frame frame = support::ParseHeader(header);
  if (frame.length < 0) return std::nullopt;
  const auto left =
      std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
  frame.payload = ReadFromProxy(static_cast<std::size_t>(frame.length), left);
  if (frame.payload.size() != static_cast<std::size_t>(frame.length)) return std::nullopt;
  return frame;
}

void ProxyHarness::PauseStdout() {
  // Emptied first, because the kernel refuses to shrink a pipe below what it holds.
  Drain(m_stdout, m_out);
  if (m_stdout < 0) return;
  ::fcntl(m_stdout, F_SETPIPE_SZ, 1);  // rounded up to one page
  // Kept open but out of reach of Drain and poll, so the proxy meets a full pipe and not a broken
  // one.
  m_pausedStdout = m_stdout;
  m_stdout = -1;
}

void ProxyHarness::ResumeStdout() {
  if (m_pausedStdout < 0) return;
  // The backlog is still in the pipe, and the next Drain collects it.
  m_stdout = m_pausedStdout;
  m_pausedStdout = -1;
}

void ProxyHarness::CloseStdout() {
  Drain(m_stdout, m_out);
  // With the reading end gone, the proxy's later writes meet a broken pipe. Text already collected
  // stays in m_out.
  if (m_stdout >= 0) ::close(m_stdout);
  m_stdout = -1;
}

// The -1 left behind ends the loops in WriteToProxy and ReadFromProxy.
void ProxyHarness::CloseLine() {
  for (int* fd : {&m_master, &m_slave}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void ProxyHarness::HalfCloseLine() {
  // shutdown works on sockets only, so a pseudo-terminal is unaffected. The reading direction
  // stays open for an answer.
  if (m_master >= 0) ::shutdown(m_master, SHUT_WR);
}

bool ProxyHarness::AttachLine(const std::string& path) {
  CloseLine();
  // The old line is already closed, so a failure here leaves no line at all. O_NOCTTY keeps the
  // device from becoming the controlling terminal.
  m_master = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_master < 0) return false;
  termios raw{};
  ::tcgetattr(m_master, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(m_master, TCSANOW, &raw);
  return true;
}

bool ProxyHarness::ConnectLine(std::uint16_t port) {
  CloseLine();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connects while still blocking, so the result is known at once. Non-blocking mode follows
  // because the read and write loops need it.
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  m_master = fd;
  return true;
}

// Port 0 lets the kernel choose, and getsockname reads the choice back. A return of 0 means
// failure.
std::uint16_t ProxyHarness::ListenForProxy(std::uint16_t port) {
  if (m_listener >= 0) ::close(m_listener);
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(m_listener, 4) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

bool ProxyHarness::AcceptProxy(milliseconds timeout) {
  pollfd p{m_listener, POLLIN, 0};
  if (m_listener < 0 || ::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return false;
  // Dropped only now, so a timeout or a failed accept leaves the old line in place. The listener
  // stays open for another connection.
  CloseLine();
  m_master = fd;
  return true;
}

// Splits the whole log on each call and leaves out an unfinished last line. Earlier lines keep
// their indexes, so a previous size can serve as the starting point for WaitForLogLine.
std::vector<std::string> ProxyHarness::LogLines() {
  Drain(m_stdout, m_out);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = m_out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(m_out.substr(start, end - start));
  return lines;
}

std::optional<std::string> ProxyHarness::WaitForLogLine(
    const std::function<bool(const std::string&)>& match, milliseconds timeout, std::size_t from) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const std::vector<std::string> lines = LogLines();
    for (std::size_t i = from; i < lines.size(); ++i)
      if (match(lines[i])) return lines[i];
    // Exit alone does not end the wait, since the pipe may still hold lines. The search comes
    // first, so a line already logged is found even with a zero timeout.
    if (Clock::now() >= deadline || (m_exit && m_stdout < 0)) return std::nullopt;
    Collect(kSlice);
  }
}

std::optional<std::string> ProxyHarness::WaitForLogText(std::string_view text,
                                                        milliseconds timeout) {
  return WaitForLogLine(
      [&](const std::string& line) { return line.find(text) != std::string::npos; }, timeout);
}

std::string ProxyHarness::Stdout() {
  Drain(m_stdout, m_out);
  return m_out;
}

std::string ProxyHarness::Stderr() {
  Drain(m_stderr, m_err);
  return m_err;
}

void ProxyHarness::WriteToStdin(std::string_view text) {
  if (m_stdin >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(m_stdin, text.data(), text.size());
  }
}

// An empty result means the proxy was still running at the deadline; nothing is sent to it here.
std::optional<int> ProxyHarness::WaitForExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!m_exit && Clock::now() < deadline) Collect(kSlice);
  // The pipes may still hold the last lines.
  Drain(m_stdout, m_out);
  Drain(m_stderr, m_err);
  return m_exit;
}

bool ProxyHarness::Running() {
  // Reaping first keeps Signal from reaching a process id that has been given up.
  Reap(false);
  return m_pid > 0 && !m_exit;
}

void ProxyHarness::Signal(int signo) {
  if (Running()) ::kill(m_pid, signo);
}

}  // namespace lumaret::e2e

namespace lumaret::e2e {

bool ProxyHarness::WaitUntilListening(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::optional<Clock::time_point> idleSince;
  while (true) {
    // Any other state restarts the settling time. If idle is first seen at 0 ms and holds, polls
    // of 50 ms lead to success at about 100 ms.
    if (!Idle()) {
      idleSince.reset();
    } else if (!idleSince) {
      idleSince = Clock::now();
    } else if (Clock::now() - *idleSince >= kSettle) {
      return true;
    }
    if (!Running() || Clock::now() >= deadline) return false;
    pollfd fd{m_trace, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(kSlice.count()));
    LogLines();  // keeps the log pipe from filling
  }
}

std::uint16_t PortAtEnd(const std::string& line) {
  // Takes the digits after the last colon: "open:4021" gives 4021. Without a colon, npos + 1 wraps
  // to 0 and the whole line is parsed; stoi throws if it finds no number.
  return static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
}

std::uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one. The socket is closed before returning so that
  // the caller's program can bind that port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace lumaret::e2e

// Runs the real lumaret binary against a pseudo-terminal made by the test: writes a ConfigB2.ini
// and a settings file into a temporary folder, opens a pseudo-terminal pair, starts
// "lumaret --console --config ... --settings ... --device <slave>" and plays the handheld on the
// master side. Stdout is collected as log lines, stderr as text; the child is ended by its pid
// when the harness goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/frames.h"

namespace lumaret::e2e {

using std::chrono::milliseconds;

// Generous: the machine may be loaded, and a test waits for an event, not for the time itself.
inline constexpr milliseconds kEventTimeout{20000};

struct ProxyOptions {
  std::string portLine = "1";
  std::string downloader = "/usr/bin/wget";
  std::string converter = "/usr/bin/convert";
  std::string workFolder;  // empty: "<temp>/work/", created
  std::string protocol = "1.9";
  // The whole ConfigB2.ini instead of the five lines above.
  std::optional<std::string> configText;
  bool writeConfig = true;
  std::string settingsText;  // the settings file's text, passed with --settings
  bool passDevice = true;    // --device <slave path>
  bool console = true;       // --console; without it, the window on QT_QPA_PLATFORM=offscreen
  bool stdinNull = false;    // standard input at /dev/null, as under a service
  std::vector<std::string> extraArguments;
  // Shell commands the proxy is started after, in the same process (e.g. "ulimit -f 16").
  std::string shellBefore;
};

using support::Frame;

class ProxyHarness {
 public:
  explicit ProxyHarness(ProxyOptions options = {});
  ~ProxyHarness();
  ProxyHarness(const ProxyHarness&) = delete;
  ProxyHarness& operator=(const ProxyHarness&) = delete;

  // Writes the files, opens the pseudo-terminal and starts the proxy. False (with the reason in
  // StartError) when any of it fails.
  bool Start();
  const std::string& StartError() const { return m_startError; }

  // May be changed until Start, e.g. to name files in Folder().
  ProxyOptions& Options() { return m_options; }
  std::string Folder() const;
  std::string WorkFolder() const;
  const std::string& SlavePath() const { return m_slavePath; }
  std::string ConfigPath() const;
  std::string SettingsPath() const;
  pid_t Pid() const { return m_pid; }

  // The handheld's side.
  void WriteToProxy(std::string_view bytes);
  // Up to count bytes, returning early with what came when the timeout passes.
  std::string ReadFromProxy(std::size_t count, milliseconds timeout = kEventTimeout);
  // Everything that arrives within the window (for checking that nothing or little came).
  std::string ReadAvailable(milliseconds window);
  // The "1.9" frames of an answer up to its end byte, then waits until the proxy listens again;
  // stops early, with ended false, when no byte comes for quiet or a frame is cut short.
  struct Answer {
    std::vector<Frame> frames;
    bool ended = false;
  };
  Answer ReadAnswer(milliseconds quiet = kEventTimeout);
  // A "1.1" answer: the bare document up to and including its end byte, then waits until the
  // proxy listens again; stops early, without the end byte, when no byte comes for quiet.
  std::string ReadBareAnswer(milliseconds quiet = kEventTimeout);
  // Everything until no byte has come for quiet (or limit has passed): the rest of an answer,
  // however long, so the proxy is listening again when it returns.
  std::string ReadUntilQuiet(milliseconds quiet, milliseconds limit = kEventTimeout * 3);
  // One "1.9" frame: the 8-byte header and its payload; empty on timeout.
  std::optional<Frame> ReadFrame(milliseconds timeout = kEventTimeout);
  // Closes the master side: the handheld's cable is gone.
  void CloseLine();
  // Over TCP: ends what the handheld sends (shutdown for writing), still reading the answer.
  void HalfCloseLine();
  // Closes the reading end of the proxy's standard output, as a pager that quits does; what it
  // wrote before stays in Stdout().
  void CloseStdout();
  // Stops reading the proxy's standard output, as a pager scrolled back does, with the pipe made
  // as small as it goes (one page) so that a few requests fill it; ResumeStdout reads it again.
  void PauseStdout();
  void ResumeStdout();
  // Plays the handheld on another device instead (e.g. the far side of "--device pty"), in raw
  // mode; what the harness had open is closed.
  bool AttachLine(const std::string& path);
  // Plays the handheld over TCP instead: connects to a proxy that listens on 127.0.0.1:port.
  bool ConnectLine(std::uint16_t port);
  // Listens on 127.0.0.1:port (0: any free one) as a serial server for a proxy given tcp:;
  // the port, 0 on failure.
  std::uint16_t ListenForProxy(std::uint16_t port = 0);
  // Takes the proxy's connection as the line; false when none came within timeout.
  bool AcceptProxy(milliseconds timeout = kEventTimeout);

  // The log as printed so far, one entry per stdout line.
  std::vector<std::string> LogLines();
  // Waits until a log line (from the from-th on, 0-based) satisfies match; returns it.
  std::optional<std::string> WaitForLogLine(const std::function<bool(const std::string&)>& match,
                                            milliseconds timeout = kEventTimeout,
                                            std::size_t from = 0);
  // Waits until a log line contains text.
  std::optional<std::string> WaitForLogText(std::string_view text,
                                            milliseconds timeout = kEventTimeout);
  std::string Stdout();
  std::string Stderr();
  void WriteToStdin(std::string_view text);

  // Waits until the proxy reports (on its trace descriptor) that it is ready for the next request,
  // after the last bytes written to it (after start-up, after the request they made, or after
  // the request they arrived during), and has taken no bytes since for a moment. The next
  // request then cannot be thrown away by the discard that ends the request before it. False
  // when the proxy ends or the timeout passes first.
  bool WaitUntilListening(milliseconds timeout = kEventTimeout);
  // Waits until the proxy reports (on its trace descriptor) that its handler has begun taking
  // bytes, after the last bytes written to it; false when it ends or the timeout passes first.
  bool WaitUntilTaken(milliseconds timeout = kEventTimeout);

  // Waits for the proxy to end; its exit status, or -signal when killed; empty on timeout.
  std::optional<int> WaitForExit(milliseconds timeout = kEventTimeout);
  bool Running();
  void Signal(int signo);

 private:
  void Collect(milliseconds slice);
  void Reap(bool block);
  // How many times the proxy has reported that it listens.
  std::size_t ListeningCount();
  // How many times the proxy has made this report (a line, "\n" included).
  std::size_t TraceCount(std::string_view report);
  // Its last report says it listens, and came after the last bytes written to it.
  bool Idle();

  ProxyOptions m_options;
  support::TempFolder m_dir{"lumaret-e2e"};
  std::string m_slavePath;
  std::string m_startError;
  int m_master = -1;
  int m_slave = -1;
  int m_listener = -1;
  int m_stdout = -1;
  int m_pausedStdout = -1;
  int m_stderr = -1;
  int m_stdin = -1;
  int m_trace = -1;
  std::string m_traceText;
  std::size_t m_listeningBefore = 0;
  std::size_t m_takenBefore = 0;
  pid_t m_pid = -1;
  std::optional<int> m_exit;
  std::string m_out;
  std::string m_err;
};

// The number at the end of a log line such as "LINE: waiting for the handheld on 127.0.0.1:N".
std::uint16_t PortAtEnd(const std::string& line);

// A port on 127.0.0.1 nobody listens on: taken from the system and let go.
std::uint16_t FreePort();

}  // namespace lumaret::e2e

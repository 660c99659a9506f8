// modShellAndWait: the one place where Lumaret starts programs. QProcess starts the program
// with its argument list (no shell, bytes unchanged), its output goes to the null device and its
// error output is read as it comes, keeping only the tail, so a chatty program cannot grow memory.
// The wait blocks the thread; no event loop is needed. A command may also ask for its error
// output line by line as it comes, and for a changed environment.
#include "fetch/shell_and_wait.h"

#include <algorithm>
#include <atomic>
#include <string>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "fetch/child_process.h"

namespace modShellAndWait {
namespace {

using lumaret::Command;
using lumaret::RunOutcome;

// How much of the error output is kept while the program runs, and how many of its last lines
// are reported.
constexpr qsizetype kKeptErrorBytes = 4096;
constexpr int kReportedErrorLines = 5;
// After a kill, how long to wait for the process to be reaped.
constexpr int kReapMilliseconds = 10000;
// The wait looks at a stop request this often: a stop signal cannot wake it otherwise.
constexpr qint64 kStopCheckMilliseconds = 100;

std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

QString Local(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Hands the error output to the command's observer line by line, across the reads.
class ErrorLines {
 public:
  explicit ErrorLines(const lumaret::ErrorLineObserver& observer) : m_observer(observer) {}

  void Add(const QByteArray& more) {
    if (!m_observer) return;
    for (const char c : more) {
      if (c == '\n') {
        End();
      } else if (m_line.size() < lumaret::kMaxErrorLine) {
        m_line += c;
      } else {
        m_whole = false;
      }
    }
  }
  // The program has ended: a last line without its line end counts too.
  void Finish() {
    if (m_observer && (!m_line.empty() || !m_whole)) End();
  }

 private:
  void End() {
    if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
    m_observer(m_line, m_whole);
    m_line.clear();
    m_whole = true;
  }

  const lumaret::ErrorLineObserver& m_observer;
  std::string m_line;
  bool m_whole = true;
};

void Keep(QByteArray& kept, const QByteArray& more) {
  kept += more;
  if (kept.size() > kKeptErrorBytes) kept.remove(0, kept.size() - kKeptErrorBytes);
}

std::string LastLines(const QByteArray& kept) {
  QList<QByteArray> lines = kept.split('\n');
  QList<QByteArray> nonEmpty;
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.trimmed().isEmpty()) nonEmpty.append(line);
  }
  std::string tail;
  for (qsizetype i = std::max<qsizetype>(0, nonEmpty.size() - kReportedErrorLines);
       i < nonEmpty.size(); ++i) {
    if (!tail.empty()) tail += '\n';
    tail += nonEmpty[i].toStdString();
  }
  return tail;
}

std::string Seconds(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += '.' + fraction;
  }
  return text;
}

}  // namespace

lumaret::RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) {
  RunOutcome outcome;
  QProcess process;
  QStringList arguments;
  arguments.reserve(static_cast<qsizetype>(command.Arguments.size()));
  for (const std::string& argument : command.Arguments) arguments << Local(argument);
  process.setProgram(Local(command.Program));
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setReadChannel(QProcess::StandardError);
  // The child executes the exact bytes itself (see child_process.h); Qt's own start remains
  // for reporting a program that cannot be executed.
  const lumaret::RawCommandLine raw(command.Program, command.Arguments, command.Environment);
  process.setChildProcessModifier([&raw] { lumaret::ExecInChild(raw); });

  const QDeadlineTimer deadline(limit);
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted(-1)) {
    outcome.failure = "could not start " + command.Program + ": " +
                      process.errorString().toLocal8Bit().toStdString();
    return outcome;
  }
  const qint64 pid = process.processId();

  QByteArray errorOutput;
  ErrorLines lines(command.OnErrorLine);
  const auto take = [&] {
    const QByteArray more = process.readAllStandardError();
    lines.Add(more);
    Keep(errorOutput, more);
  };
  bool timedOut = false;
  bool stopped = false;
  const auto slice = [&] {
    return static_cast<int>(std::min(deadline.remainingTime(), kStopCheckMilliseconds));
  };
  while (process.state() != QProcess::NotRunning) {
    if (g_stopRequested.load()) {
      stopped = true;
      break;
    }
    if (deadline.hasExpired()) {
      timedOut = true;
      break;
    }
    if (process.waitForReadyRead(slice())) {
      take();
    } else if (process.state() != QProcess::NotRunning) {
      // No output within the slice, or the program closed its error output but runs on.
      process.waitForFinished(slice());
    }
  }
  if (timedOut || stopped) {
    lumaret::KillProcessGroup(pid);
    process.kill();
    process.waitForFinished(kReapMilliseconds);
    outcome.failure = stopped ? std::string("was stopped: Lumaret is ending")
                              : "timed out after " + Seconds(limit) + " s";
  }
  take();
  lines.Finish();
  outcome.stderrTail = LastLines(errorOutput);
  outcome.crashed = process.exitStatus() == QProcess::CrashExit;
  outcome.exitCode = process.exitCode();
  return outcome;
}

void RequestStop(bool stop) { g_stopRequested.store(stop); }

}  // namespace modShellAndWait

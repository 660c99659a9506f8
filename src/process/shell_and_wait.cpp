// modShellAndWait: QProcess starts the program with its argument list (no shell, bytes
// unchanged), its output goes to the null device and its error output is read as it comes,
// keeping only the tail, so a chatty program cannot grow memory. The wait blocks the thread; no
// event loop is needed. A command may also ask for its error output line by line as it comes,
// and for a changed environment. However the run ends, its whole process group ends with it:
// SIGTERM first, so that a program can clean up, SIGKILL after kStopGrace.
#include "process/shell_and_wait.h"

#include <algorithm>
#include <string>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include "common/clock.h"
#include "process/child_process.h"

namespace lumaret {
namespace {

// How much of the error output is kept while the program runs, and how many of its last lines
// are reported.
constexpr qsizetype kKeptErrorBytes = 4096;
constexpr int kReportedErrorLines = 5;
// After a kill, how long to wait for the process to be reaped.
constexpr int kReapMilliseconds = 10000;
// The wait looks at the stop request and the command's watch this often: a stop signal cannot
// wake it otherwise, and a fast download grows by tens of megabytes between two looks.
constexpr qint64 kCheckMilliseconds = 20;
// How often an ended program's group is looked at again while its last members go.
constexpr unsigned long kGroupCheckMilliseconds = 10;

QString Local(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Hands the error output to the command's observer line by line, across the reads.
class ErrorLines {
 public:
  explicit ErrorLines(const ErrorLineObserver& observer) : m_observer(observer) {}

  void Add(const QByteArray& more) {
    if (!m_observer) return;
    for (const char c : more) {
      if (c == '\n') {
        End();
      } else if (m_line.size() < kMaxErrorLine) {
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

  const ErrorLineObserver& m_observer;
  std::string m_line;
  bool m_whole = true;
};

// What the program wrote on its error output since the last look.
struct ErrorOutput {
  QByteArray kept;
  ErrorLines lines;

  void Take(QProcess& process);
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

void ErrorOutput::Take(QProcess& process) {
  const QByteArray more = process.readAllStandardError();
  lines.Add(more);
  Keep(kept, more);
}

int Slice(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::min(deadline.remainingTime(), kCheckMilliseconds));
}

// Ends what is left of the run: the program itself when it is still running, and every process
// it left in its group.
void EndProcessGroup(QProcess& process, qint64 pid, ErrorOutput& errorOutput) {
  const auto running = [&process] { return process.state() != QProcess::NotRunning; };
  if (!running() && !ProcessGroupLeft(pid)) return;
  SignalProcessGroup(pid, GroupSignal::kTerminate);
  const QDeadlineTimer grace(kStopGrace);
  while (running() && !grace.hasExpired()) {
    if (process.waitForReadyRead(Slice(grace))) {
      errorOutput.Take(process);
    } else if (running()) {
      process.waitForFinished(Slice(grace));
    }
  }
  while (!running() && ProcessGroupLeft(pid) && !grace.hasExpired()) {
    QThread::msleep(kGroupCheckMilliseconds);
  }
  if (!running() && !ProcessGroupLeft(pid)) return;
  SignalProcessGroup(pid, GroupSignal::kKill);
  process.kill();
  process.waitForFinished(kReapMilliseconds);
  const QDeadlineTimer reap(kReapMilliseconds);
  while (!running() && ProcessGroupLeft(pid) && !reap.hasExpired()) {
    QThread::msleep(kGroupCheckMilliseconds);
  }
}

}  // namespace

SystemProcessRunner::SystemProcessRunner(const StopToken& stop) : m_stop(stop) { AdoptOrphans(); }

RunOutcome SystemProcessRunner::ShellAndWait(const Command& command,
                                             std::chrono::milliseconds limit) {
  RunOutcome outcome;
  QProcess process;
  QStringList arguments;
  arguments.reserve(static_cast<qsizetype>(command.arguments.size()));
  for (const std::string& argument : command.arguments) arguments << Local(argument);
  process.setProgram(Local(command.program));
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setReadChannel(QProcess::StandardError);
  // The child executes the exact bytes itself (see child_process.h); Qt's own start remains
  // for reporting a program that cannot be executed.
  const RawCommandLine raw(command.program, command.arguments, command.environment,
                           command.maxFileBytes);
  process.setChildProcessModifier([&raw] { ExecInChild(raw); });

  const QDeadlineTimer deadline(limit);
  process.start(QIODevice::ReadOnly);
  if (!process.waitForStarted(-1)) {
    outcome.failure =
        RunFailure::NotStarted(command.program, process.errorString().toLocal8Bit().toStdString());
    return outcome;
  }
  const qint64 pid = process.processId();

  ErrorOutput errorOutput{{}, ErrorLines(command.onErrorLine)};
  while (process.state() != QProcess::NotRunning) {
    if (m_stop.StopRequested()) {
      outcome.failure = RunFailure::Stopped();
      break;
    }
    if (deadline.hasExpired()) {
      outcome.failure = RunFailure::TimedOut(limit);
      break;
    }
    if (command.watch) {
      if (std::string reason = command.watch(); !reason.empty()) {
        outcome.failure = RunFailure::Watched(std::move(reason));
        break;
      }
    }
    if (process.waitForReadyRead(Slice(deadline))) {
      errorOutput.Take(process);
    } else if (process.state() != QProcess::NotRunning) {
      // No output within the slice, or the program closed its error output but runs on.
      process.waitForFinished(Slice(deadline));
    }
  }
  EndProcessGroup(process, pid, errorOutput);
  errorOutput.Take(process);
  errorOutput.lines.Finish();
  outcome.stderrTail = LastLines(errorOutput.kept);
  outcome.crashed = process.exitStatus() == QProcess::CrashExit;
  outcome.exitCode = process.exitCode();
  return outcome;
}

ChildOutcome SystemProcessRunner::RunBounded(ChildHandler handler, std::string_view input,
                                             const ChildLimits& limits) {
  if (!m_worker || m_handler != handler) {
    m_worker = std::make_unique<ChildWorker>(handler);
    m_handler = handler;
  }
  return m_worker->Run(input, limits, m_stop);
}

}  // namespace lumaret

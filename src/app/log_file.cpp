#include "app/log_file.h"

#include <QDateTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/text8.h"

namespace lumaret {

Result<std::unique_ptr<LoggedFront>> LoggedFront::Open(OperatorFront& shown,
                                                       const std::string& path) {
  const std::string cannot = "cannot open the log file " + path;
  // Nothing planted at the name may redirect the lines (a link) or stall the start (a pipe).
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
             S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (errno == ELOOP) return Error{cannot + ": it is a symbolic link, not a regular file"};
    // A pipe that nobody reads (or a device that is not there) refuses a write-only open.
    if (errno == ENXIO) return Error{cannot + ": it is not a regular file"};
    return Error{SystemReason(cannot, errno)};
  }
  auto refuse = [fd](std::string reason) -> Error {
    ::close(fd);
    return Error{std::move(reason)};
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refuse(SystemReason(cannot, errno));
  if (!S_ISREG(info.st_mode)) return refuse(cannot + ": it is not a regular file");
  if (info.st_uid != ::geteuid()) return refuse(cannot + ": it belongs to another user");
  // Readable by its owner only, also when it was there before with a wider mode.
  if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR) && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
    return refuse(SystemReason(cannot + ": cannot make it readable by its owner only", errno));
  return std::unique_ptr<LoggedFront>(new LoggedFront(shown, fd, path));
}

LoggedFront::LoggedFront(OperatorFront& shown, int fd, std::string path)
    : m_shown(shown), m_fd(fd), m_output(fd), m_path(std::move(path)) {}

LoggedFront::~LoggedFront() { ::close(m_fd); }

void LoggedFront::Record(std::string_view line, bool utf8) {
  // A refusal of the warning shows at the line itself.
  if (std::size_t dropped = 0; m_output.TakeDropped(dropped))
    static_cast<void>(
        Stamped("WARNING: " + std::to_string(dropped) + " log lines were dropped", true));
  // A regular file is never stalled, so a line is written or refused, never dropped. One warning
  // when the file stops taking lines (a full disk, the file size limit), one more if it takes
  // them again.
  const Status written = Stamped(line, utf8);
  if (written.ok() == !m_failing) return;
  m_failing = !written.ok();
  m_shown.AppendToLog(m_failing ? "WARNING: cannot write to the log file " + m_path + ": " +
                                      written.error()
                                : "WARNING: the log file " + m_path + " takes lines again");
}

Status LoggedFront::Stamped(std::string_view line, bool utf8) {
  const QDateTime now = QDateTime::currentDateTime();
  const std::string stamp =
      now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
  const std::string text = stamp + " [" + std::to_string(m_request) + "] " +
                           (utf8 ? std::string(line) : Windows1250ToUtf8(line)) + "\n";
  return m_output.Write(text);
}

void LoggedFront::AppendToLog(std::string_view What) {
  Record(What);
  m_shown.AppendToLog(What);
}

void LoggedFront::Clear() {
  // The log is emptied when a request arrives: the lines that follow are the next request's.
  ++m_request;
  m_shown.Clear();
}

void LoggedFront::SetLogText(std::string_view Text) {
  for (const std::string_view line : SplitLogText(Text)) Record(line);
  m_shown.SetLogText(Text);
}

void LoggedFront::ShowFatal(const std::string& message, const std::string& detail) {
  // A message may hold several lines (the warnings before a failure, a usage text): each is
  // stamped as a line of its own.
  for (const std::string* text : {&message, &detail}) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      Record(rest.substr(0, end), true);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  m_shown.ShowFatal(message, detail);
}

std::string LoggedFront::AskAbsoluteUrl() { return m_shown.AskAbsoluteUrl(); }

void LoggedFront::SetPromptLimits(PromptLimits limits) {
  // A front in front of this one (the log sink) keeps the line for itself.
  if (limits.log == nullptr) limits.log = this;
  m_shown.SetPromptLimits(std::move(limits));
}

}  // namespace lumaret

#include "app/log_file.h"

#include <QDateTime>

#include "common/text8.h"

namespace lumaret {

Result<std::unique_ptr<LoggedFront>> LoggedFront::Open(OperatorFront& shown,
                                                       const std::string& path) {
  auto file = std::make_unique<QFile>(QString::fromStdString(path));
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    return Error{"cannot open the log file " + path + ": " + file->errorString().toStdString()};
  }
  return std::unique_ptr<LoggedFront>(new LoggedFront(shown, std::move(file), path));
}

LoggedFront::LoggedFront(OperatorFront& shown, std::unique_ptr<QFile> file, std::string path)
    : m_shown(shown), m_file(std::move(file)), m_path(std::move(path)) {}

void LoggedFront::Record(std::string_view line, bool utf8) {
  const QDateTime now = QDateTime::currentDateTime();
  const std::string stamp =
      now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
  const std::string text = stamp + " [" + std::to_string(m_request) + "] " +
                           (utf8 ? std::string(line) : Windows1250ToUtf8(line)) + "\n";
  const bool written = m_file->write(text.data(), static_cast<qint64>(text.size())) ==
                       static_cast<qint64>(text.size());
  // One warning when the file stops taking lines (a full disk), one more if it takes them again.
  if (written == !m_failing) return;
  m_failing = !written;
  m_shown.AppendToLog(m_failing ? "WARNING: cannot write to the log file " + m_path + ": " +
                                      m_file->errorString().toStdString()
                                : "WARNING: the log file " + m_path + " takes lines again");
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
  limits.log = this;
  m_shown.SetPromptLimits(std::move(limits));
}

}  // namespace lumaret

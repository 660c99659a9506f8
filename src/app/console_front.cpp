#include "app/console_front.h"

#include <QString>

#include "app/platform.h"
#include "app/text_entry.h"
#include "common/text8.h"

namespace lumaret {

ConsoleFront::ConsoleFront(std::FILE* out, std::FILE* err, int in, std::function<void()> Yield)
    : m_err(err), m_in(in), m_yield(std::move(Yield)), m_output(::fileno(out)) {
  // Every line goes to the descriptor at once; nothing may wait in the stream's buffer.
  std::fflush(out);
}

void ConsoleFront::PrintLine(std::string_view What) {
  const std::string shown = Windows1250ToUtf8(What) + "\n";
  Write(shown);
}

void ConsoleFront::Write(std::string_view text) {
  if (m_logLost) return;
  if (std::size_t dropped = 0; m_output.TakeDropped(dropped)) {
    // Said once the reader takes lines again; it may stall again at once, and is counted then. A
    // refusal shows at the line below.
    static_cast<void>(
        m_output.Write("WARNING: " + std::to_string(dropped) + " log lines were dropped\n"));
  }
  const Status written = m_output.Write(text);
  if (written) return;
  // A reader that went away (a pager quit) must not end the proxy: the log is given up, once,
  // and serving goes on.
  m_logLost = true;
  std::fprintf(m_err, "lumaret: the log can no longer be written (%s); Lumaret goes on serving\n",
               written.error().c_str());
  std::fflush(m_err);
}

void ConsoleFront::AppendToLog(std::string_view What) {
  PrintLine(What);
  if (m_yield) m_yield();
}

void ConsoleFront::Clear() { Write("\n"); }

void ConsoleFront::SetLogText(std::string_view Text) {
  for (const std::string_view line : SplitLogText(Text)) PrintLine(line);
}

void ConsoleFront::ShowFatal(const std::string& message, const std::string& detail) {
  std::fputs((message + "\n").c_str(), m_err);
  if (!detail.empty()) std::fputs((detail + "\n").c_str(), m_err);
  std::fflush(m_err);
}

std::string ConsoleFront::AskAbsoluteUrl() {
  // A line of its own: standard input may be a pipe that echoes nothing, and the next log line
  // must not be glued to the prompt.
  Write("Absolute URL:\n");
  std::string line;
  switch (ReadInputLine(m_in, line, m_promptLimits.timeout, m_promptLimits.stopRequested)) {
    case InputLineEnd::kLine:
      break;
    case InputLineEnd::kEnd:
      LogPromptCancelled(std::string("standard input is closed"));
      return {};
    case InputLineEnd::kTimedOut:
    case InputLineEnd::kStopped:
      LogPromptCancelled(PromptStopRequested());
      return {};
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) LogPromptCancelled(std::string("nothing was typed"));
  return Windows1250FromUnicode(
      QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

}  // namespace lumaret

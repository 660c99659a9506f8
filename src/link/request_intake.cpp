// The request intake. Conventions of this file:
// - The notification is off from the moment a request is taken until it has been served, so the
//   handler never runs twice at once, not even inside the log's yields.
// - ReceiveLine follows the character loop of the handheld protocol literally: a CR ends a line
//   and is consumed, LF is ordinary, and a line that begins with EOT ends at the very next read,
//   the character read (if any) being dropped.
// - Where that loop would spin on an empty queue it blocks on the line instead, in slices of
//   kWaitSlice, and gives up lineTimeout after the last byte (or at kMaxRequestLine, or at
//   the block limits), or at once on a stop request.
// - The input is emptied before the end byte goes out (Framer::EndAnswer) and, for an abandoned
//   request, before the log says so: a handheld that sends its next request as soon as it sees
//   either must not lose it. A request that emptying cut in two is dropped whole: its rest, the
//   next line (under "1.9" up to the EOT line) when it begins within kCutRestWindow, is read
//   and logged, never served.
// - An EOT line ends at the next read, so its CR may come after it: that CR is the block's. It
//   is dropped with an abandoned block, taken with the input an answer discards, or dropped at
//   the next report when it comes alone within kCutRestWindow of the answer's end; it never
//   starts a request.
#include "link/request_intake.h"

#include <algorithm>
#include <string>
#include <utility>

namespace lumaret {

namespace {

constexpr char kCR = 13;
constexpr char kETX = 3;
constexpr char kEOT = 4;

bool IsExitRequest(const std::string& line) {
  return line.compare(0, 4, "exit") == 0 || line == std::string(1, kETX);
}

bool IsEotLine(const std::string& line) { return line.size() == 1 && line[0] == kEOT; }

}  // namespace

RequestIntake::RequestIntake(SerialLine& line, Framer& framer, OperatorLog& log,
                             DocumentServer& server, Clock& clock, IntakeSettings settings)
    : m_line(line),
      m_framer(framer),
      m_log(log),
      m_server(server),
      m_clock(clock),
      m_settings(settings) {}

RequestIntake::Outcome RequestIntake::extComm_OnComm() {
  if (m_line.BytesWaiting() <= 0) return Outcome::kNothingWaiting;
  if (const auto owedUntil = std::exchange(m_lineEndOwedUntil, std::nullopt);
      owedUntil && m_clock.Now() <= *owedUntil && m_line.Handheld() == m_cutHandheld) {
    m_readAhead = m_line.ReadByte();
    if (m_readAhead == kCR) {
      m_readAhead.reset();
      if (m_line.BytesWaiting() <= 0) return Outcome::kLineEndOnly;
    }
  }
  m_line.SetNotification(false);
  m_log.Clear();
  m_lastByteAt = m_clock.Now();
  m_requestBytes = 0;
  m_requestLines = 0;
  m_unloggedLines = 0;

  if (const LineEnd end = ReceiveLine(); end != LineEnd::kComplete) return Abandon(end);
  m_request = m_inText;

  // The rest of a request whose beginning the last answer's discard took is dropped with it.
  if (std::exchange(m_cutRequest, false) && m_line.Handheld() == m_cutHandheld) {
    if (m_framer.Protocol19() && !IsEotLine(m_inText)) {
      if (const LineEnd end = ReceiveBlockRest(); end != LineEnd::kComplete) return Abandon(end);
    }
    if (m_framer.Protocol19()) DropRestOfEotLine();
    m_log.AppendToLog("REQUEST ABANDONED: cut by the discard after an answer");
    m_line.SetNotification(true);
    return Outcome::kAbandoned;
  }

  if (IsExitRequest(m_request)) {
    m_line.DiscardInput();
    return Outcome::kExit;
  }

  if (m_framer.Protocol19()) {
    if (const LineEnd end = ReceiveBlockRest(); end != LineEnd::kComplete) return Abandon(end);
  }

  m_framer.BeginAnswer(m_framer.Protocol19() && !m_endedByCR);
  m_framer.SendStatus(kStatusAccepted);
  m_parPos = 1;
  m_server.SendDoc(m_request, m_parPos);
  return FinishAnswer(Outcome::kServed);
}

RequestIntake::Outcome RequestIntake::FinishAnswer(Outcome served) {
  if (m_framer.AnswerEnded() && m_framer.LineEndOwed())
    m_lineEndOwedUntil = m_clock.Now() + kCutRestWindow;
  // Its rest follows at once, if at all: what comes later is a request of its own.
  m_cutRequest = m_framer.CutARequest() && m_line.WaitForBytes(kCutRestWindow);
  m_cutHandheld = m_line.Handheld();
  // A line that failed while the document was sent is closed (for good, or until its device is
  // back, which switches the notification on): nothing to listen on.
  if (!m_line.Health()) return Outcome::kAbandoned;
  // After the handheld has left, what waits is the next one's first request; an answer given up
  // before its end byte still drops what was sent meanwhile.
  if (!m_line.PeerLeft() && !m_framer.AnswerEnded()) m_line.DiscardInput();
  m_line.SetNotification(true);
  return served;
}

RequestIntake::LineEnd RequestIntake::ReceiveLine() {
  m_inText.clear();
  m_endedByCR = false;
  LineEnd end = LineEnd::kComplete;
  for (;;) {
    std::optional<char> c = std::exchange(m_readAhead, std::nullopt);
    if (!c) c = m_line.ReadByte();
    if (!c) {
      if (IsEotLine(m_inText)) break;
      if (!m_line.Health()) {
        end = LineEnd::kLineFailed;
        break;
      }
      if (m_line.PeerLeft()) {
        end = LineEnd::kPeerLeft;
        break;
      }
      if (m_stopRequested && m_stopRequested()) {
        end = LineEnd::kStopped;
        break;
      }
      const auto quiet = m_clock.Now() - m_lastByteAt;
      if (quiet >= m_settings.lineTimeout) {
        end = m_inText.empty() && m_requestBytes > 0 ? LineEnd::kNoEotLine : LineEnd::kTimedOut;
        break;
      }
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(m_settings.lineTimeout - quiet);
      m_line.WaitForBytes(std::min(left, kWaitSlice));
      continue;
    }
    m_lastByteAt = m_clock.Now();
    if (*c == kCR) {
      m_endedByCR = true;
      break;
    }
    if (IsEotLine(m_inText)) break;
    if (m_inText.size() >= kMaxRequestLine) {
      end = LineEnd::kTooLong;
      break;
    }
    // Counted when taken, so the limit holds the bytes kept, line ends included.
    if (m_requestBytes + m_inText.size() >= kMaxRequestBlock) {
      end = LineEnd::kBlockTooLong;
      break;
    }
    m_inText += *c;
  }
  m_requestBytes += m_inText.size() + 1;
  if (++m_requestLines <= kLoggedRequestLines) {
    m_log.AppendToLog("RECEIVED: " + m_inText);
  } else {
    ++m_unloggedLines;
  }
  return end;
}

RequestIntake::LineEnd RequestIntake::ReceiveBlockRest() {
  int lines = 1;
  LineEnd end = LineEnd::kComplete;
  do {
    if (lines++ == kMaxRequestBlockLines) {
      end = LineEnd::kBlockTooLong;
      break;
    }
    end = ReceiveLine();
  } while (end == LineEnd::kComplete && !IsEotLine(m_inText));
  // "…" is the code page's 0x85.
  if (m_unloggedLines > 0)
    m_log.AppendToLog("RECEIVED: \x85 " + std::to_string(std::exchange(m_unloggedLines, 0)) +
                      " more lines");
  return end;
}

void RequestIntake::DropRestOfEotLine() {
  if (m_endedByCR) return;
  for (;;) {
    if (const std::optional<char> c = m_line.ReadByte()) {
      m_lastByteAt = m_clock.Now();
      if (*c == kCR) return;
      continue;
    }
    if (!m_line.Health() || m_line.PeerLeft() || (m_stopRequested && m_stopRequested())) return;
    const auto quiet = m_clock.Now() - m_lastByteAt;
    if (quiet >= kCutRestWindow) return;
    m_line.WaitForBytes(
        std::min(std::chrono::ceil<std::chrono::milliseconds>(kCutRestWindow - quiet), kWaitSlice));
  }
}

RequestIntake::Outcome RequestIntake::Abandon(LineEnd why) {
  if (why == LineEnd::kLineFailed) {
    m_log.AppendToLog("REQUEST ABANDONED: serial line failed: " + m_line.Health().error());
    return Outcome::kAbandoned;
  }
  if (why == LineEnd::kPeerLeft) {
    // What waits now is the next handheld's: kept for its own request.
    m_log.AppendToLog("REQUEST ABANDONED: the handheld left the line");
    m_line.SetNotification(true);
    return Outcome::kAbandoned;
  }
  m_line.DiscardInput();
  switch (why) {
    case LineEnd::kTimedOut:
      m_log.AppendToLog("REQUEST ABANDONED: no line end within " + Seconds(m_settings.lineTimeout) +
                        " s of the last byte");
      break;
    case LineEnd::kNoEotLine:
      m_log.AppendToLog("REQUEST ABANDONED: no EOT line ended the request block within " +
                        Seconds(m_settings.lineTimeout) + " s");
      break;
    case LineEnd::kTooLong:
      m_log.AppendToLog("REQUEST ABANDONED: line longer than " + std::to_string(kMaxRequestLine) +
                        " characters");
      break;
    case LineEnd::kBlockTooLong: {
      const std::string reason = "no EOT line within " + std::to_string(kMaxRequestBlockLines) +
                                 " lines or " + std::to_string(kMaxRequestBlock) + " bytes";
      m_log.AppendToLog("REQUEST ABANDONED: " + reason);
      // The handheld has sent a request, however broken, and waits for its answer.
      m_framer.BeginAnswer();
      m_framer.SendStatus(kStatusAccepted);
      m_server.SendRefusal(reason);
      return FinishAnswer(Outcome::kAbandoned);
    }
    case LineEnd::kStopped:
      // The program is ending: nothing more is served.
      m_log.AppendToLog("REQUEST ABANDONED: Lumaret is ending");
      return Outcome::kAbandoned;
    case LineEnd::kComplete:
    case LineEnd::kLineFailed:
    case LineEnd::kPeerLeft:
      break;
  }
  m_line.SetNotification(true);
  return Outcome::kAbandoned;
}

}  // namespace lumaret

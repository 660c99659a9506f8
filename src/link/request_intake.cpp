// The request intake. Conventions of this file:
// - The notification is off from the moment a request is taken until it has been served, so the
//   handler never runs twice at once, not even inside the log's yields.
// - ReceiveLine follows the character loop of the handheld protocol literally: a CR ends a line
//   and is consumed, LF is ordinary, and a line that begins with EOT ends at the very next read,
//   the character read (if any) being dropped.
// - Where that loop would spin on an empty queue it blocks on the line instead, in slices of
//   kLineWaitSlice, and gives up lineTimeout after the last byte (or at kMaxRequestLine).
#include "link/request_intake.h"

#include <algorithm>
#include <string>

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
  m_line.SetNotification(false);
  m_log.Clear();
  m_lastByteAt = m_clock.Now();

  if (const LineEnd end = ReceiveLine(); end != LineEnd::kComplete) return Abandon(end);
  m_request = m_inText;

  if (IsExitRequest(m_request)) {
    m_line.DiscardInput();
    return Outcome::kExit;
  }

  if (m_framer.Protocol19()) {
    do {
      if (const LineEnd end = ReceiveLine(); end != LineEnd::kComplete) return Abandon(end);
    } while (!IsEotLine(m_inText));
  }

  m_framer.SendStatus(kStatusAccepted);
  m_parPos = 1;
  m_server.SendDoc(m_request, m_parPos);

  // A line that failed while the document was sent is closed for good: nothing to listen on.
  if (!m_line.Health()) return Outcome::kAbandoned;
  // After the handheld has left, what waits is the next one's first request.
  if (!m_line.PeerLeft()) m_line.DiscardInput();
  m_line.SetNotification(true);
  return Outcome::kServed;
}

RequestIntake::LineEnd RequestIntake::ReceiveLine() {
  m_inText.clear();
  LineEnd end = LineEnd::kComplete;
  for (;;) {
    const std::optional<char> c = m_line.ReadByte();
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
      const auto quiet = m_clock.Now() - m_lastByteAt;
      if (quiet >= m_settings.lineTimeout) {
        end = LineEnd::kTimedOut;
        break;
      }
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(m_settings.lineTimeout - quiet);
      m_line.WaitForBytes(std::min(left, kLineWaitSlice));
      continue;
    }
    m_lastByteAt = m_clock.Now();
    if (*c == kCR) break;
    if (IsEotLine(m_inText)) break;
    if (m_inText.size() >= kMaxRequestLine) {
      end = LineEnd::kTooLong;
      break;
    }
    m_inText += *c;
  }
  m_log.AppendToLog("RECEIVED: " + m_inText);
  return end;
}

RequestIntake::Outcome RequestIntake::Abandon(LineEnd why) {
  switch (why) {
    case LineEnd::kTimedOut:
      m_log.AppendToLog("REQUEST ABANDONED: no line end within " + Seconds(m_settings.lineTimeout) +
                        " s of the last byte");
      break;
    case LineEnd::kTooLong:
      m_log.AppendToLog("REQUEST ABANDONED: line longer than " + std::to_string(kMaxRequestLine) +
                        " characters");
      break;
    case LineEnd::kLineFailed:
      m_log.AppendToLog("REQUEST ABANDONED: serial line failed: " + m_line.Health().error());
      return Outcome::kAbandoned;
    case LineEnd::kPeerLeft:
      // What waits now is the next handheld's: kept for its own request.
      m_log.AppendToLog("REQUEST ABANDONED: the handheld left the line");
      m_line.SetNotification(true);
      return Outcome::kAbandoned;
    case LineEnd::kComplete:
      break;
  }
  m_line.DiscardInput();
  m_line.SetNotification(true);
  return Outcome::kAbandoned;
}

}  // namespace lumaret

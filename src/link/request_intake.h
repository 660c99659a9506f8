// The request intake: runs when bytes arrive with the notification on, reads the request (a line
// under "1.1", a block ended by an EOT line under "1.9"), tells an exit request from a document
// request, acknowledges with status 0 and hands the request to the document server; a "1.9"
// block over its limits is acknowledged too and answered with a refusal. While a request is
// served the notification is off; the input is emptied just before the end byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/operator_log.h"
#include "common/settings_table.h"
#include "link/frame.h"
#include "link/serial_line.h"

namespace lumaret {

// A longer line is abandoned, so a stream of bytes without CR cannot grow memory without bound.
inline constexpr std::size_t kMaxRequestLine = std::size_t{64} * 1024;
// The same for a "1.9" block that never sends its EOT line: abandoned after this many lines or
// bytes in all (line ends included), whichever comes first.
inline constexpr int kMaxRequestBlockLines = 1000;
inline constexpr std::size_t kMaxRequestBlock = std::size_t{256} * 1024;
// A request logs at most this many of its lines; "RECEIVED: … N more lines" counts the rest, so
// a block of junk cannot grow the log at the line's rate.
inline constexpr int kLoggedRequestLines = 20;
// A request the discard at an answer's end cut in two goes on arriving at once; what begins
// later than this after the answer is taken as a request of its own. The same holds for the CR
// after an EOT line that was read before it came.
inline constexpr std::chrono::milliseconds kCutRestWindow{200};

class DocumentServer {
 public:
  virtual ~DocumentServer() = default;
  // Serves one request, from resolution to the end byte, which goes out through
  // Framer::EndAnswer. ParPos is 1 on entry.
  virtual void SendDoc(std::string_view Request, std::int16_t& ParPos) = 0;
  // Answers a request that could not be taken (a block over its limits) with the failure page
  // naming reason, ended like every answer by Framer::EndAnswer.
  virtual void SendRefusal(std::string_view reason) = 0;
};

struct IntakeSettings {
  // How long an incomplete line or "1.9" block may wait after its last byte.
  std::chrono::milliseconds lineTimeout{kDefaultLineTimeout};
};

class RequestIntake {
 public:
  enum class Outcome {
    kNothingWaiting,  // the handler found no byte: nothing changed
    kServed,          // a document request was served; the notification is on again
    kExit,            // an exit request: the notification stays off
    kAbandoned,       // a line or block timed out or grew too long, the handheld left, the line
                      // failed, or a stop
    kLineEndOnly,     // only the CR of the EOT line before came: dropped, nothing else changed
  };

  RequestIntake(SerialLine& line, Framer& framer, OperatorLog& log, DocumentServer& server,
                Clock& clock, IntakeSettings settings);

  // Asked while the intake waits for bytes; true ends the wait at once: the program is ending.
  void SetStopCheck(std::function<bool()> stopRequested) {
    m_stopRequested = std::move(stopRequested);
  }

  // Runs on every port report while the notification is on; serves when a byte waits.
  Outcome extComm_OnComm();

  const std::string& Request() const { return m_request; }

 private:
  enum class LineEnd {
    kComplete,
    kTimedOut,
    kNoEotLine,  // timed out after a line end: the "1.9" block's lines ended, its EOT line never
                 // came
    kTooLong,
    kBlockTooLong,
    kLineFailed,
    kPeerLeft,
    kStopped,
  };
  // Reads one line into m_inText and logs it as "RECEIVED: " + line, whatever ended it, while
  // the request has logged fewer than kLoggedRequestLines; it is counted otherwise.
  LineEnd ReceiveLine();
  // Under "1.9": the lines after the first, up to the EOT line; then the count of the lines not
  // logged, if any.
  LineEnd ReceiveBlockRest();
  // After an abandoned block's EOT line: drops the bytes up to and including the first CR, if
  // they come within kCutRestWindow of each other.
  void DropRestOfEotLine();
  Outcome Abandon(LineEnd why);
  // After an answer: notes a request the discard cut, and listens again unless the line failed.
  Outcome FinishAnswer(Outcome served);

  SerialLine& m_line;
  Framer& m_framer;
  OperatorLog& m_log;
  DocumentServer& m_server;
  Clock& m_clock;
  IntakeSettings m_settings;
  std::function<bool()> m_stopRequested;
  std::string m_inText;
  std::string m_request;
  std::int16_t m_parPos = 1;
  Clock::TimePoint m_lastByteAt{};
  std::size_t m_requestBytes = 0;   // bytes read for the current request, line ends included
  int m_requestLines = 0;           // lines read for the current request
  int m_unloggedLines = 0;          // of those, the ones past kLoggedRequestLines not yet counted
  bool m_endedByCR = false;         // the line last read ended with its CR
  std::optional<char> m_readAhead;  // read to look for an owed CR: the next line's first byte
  // Until then a CR that comes first belongs to the EOT line of the last answered block.
  std::optional<Clock::TimePoint> m_lineEndOwedUntil;
  // The last answer's discard cut a request of this handheld: its rest comes next.
  bool m_cutRequest = false;
  std::uint64_t m_cutHandheld = 0;
};

}  // namespace lumaret

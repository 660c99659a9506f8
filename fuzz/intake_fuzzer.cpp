// Arbitrary bytes as what the handheld sends. The first three bytes choose the protocol, what
// happens meanwhile (more bytes arriving while a request is served, the line failing, a first
// part without CR repeated past the line limit), after how many waits the second part arrives, and
// where the input splits into the part waiting at once and the part arriving later. The handler is
// run whenever bytes wait and the notification is on, as the port would. What must always hold: no
// crash; at most one request served per call, with ParPos 1, no CR in it, the notification off
// and only status 0 written before it; after kServed the notification is on and nothing waits;
// after kExit the notification stays off; a refusal (a block over its limits) comes after status
// 0 alone, with the notification off; every "RECEIVED: " line holds at most 64 KiB; and when
// everything waits from the start, the first call reads, logs (its first lines, then the count of
// the rest) and serves what the handheld protocol's character loop gives.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "link/fake_clock.h"
#include "support/fake_log.h"
#include "link/fake_serial_line.h"
#include "link/frame.h"
#include "link/request_intake.h"
#include "fuzz_support.h"

namespace {

using Outcome = lumaret::RequestIntake::Outcome;

constexpr std::uint8_t kProtocol19 = 1;
constexpr std::uint8_t kMoreWhileServing = 2;
constexpr std::uint8_t kLineFails = 4;
// Three bits, so that the slow inputs of 64 KiB stay a small share of the runs.
constexpr std::uint8_t kPastTheLimit = 0x38;
constexpr std::string_view kReceived = "RECEIVED: ";
constexpr std::string_view kArrivingMeanwhile = "GET     http://second/\r\x04";

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("intake_fuzzer", condition, what);
}

// What the first call must do when every byte waits from the start and the line holds: the
// lines it logs, the outcome, and the request it serves.
struct FirstCall {
  std::vector<std::string> lines;
  Outcome outcome = Outcome::kAbandoned;
  std::string request;
};

FirstCall ExpectedFirstCall(std::string_view input, bool protocol19) {
  FirstCall expected;
  std::size_t at = 0;
  std::size_t blockBytes = 0;  // kept so far for this request, line ends included
  const std::string eot(1, '\x04');
  // One line by the handheld protocol; false when it never ends (no CR comes, or too long, or
  // the request as a whole too long).
  const auto readLine = [&](std::string& text) {
    text.clear();
    for (;;) {
      if (at == input.size()) return text == eot;  // an EOT line ends without waiting
      const char c = input[at++];
      if (c == '\r' || text == eot) break;
      if (text.size() >= lumaret::kMaxRequestLine) return false;
      if (blockBytes + text.size() >= lumaret::kMaxRequestBlock) return false;
      text += c;
    }
    blockBytes += text.size() + 1;
    return true;
  };
  std::string text;
  bool complete = readLine(text);
  expected.lines.push_back(text);
  if (!complete) return expected;
  if (text.starts_with("exit") || text == "\x03") {
    expected.outcome = Outcome::kExit;
    return expected;
  }
  expected.request = text;
  if (protocol19) {
    int lines = 1;
    do {
      if (lines++ == lumaret::kMaxRequestBlockLines) return expected;  // abandoned unread
      complete = readLine(text);
      expected.lines.push_back(text);
      if (!complete) return expected;
    } while (text != eot);
  }
  expected.outcome = Outcome::kServed;
  return expected;
}

// The lines a request logs: its first kLoggedRequestLines, then the count of the rest.
std::vector<std::string> Logged(std::vector<std::string> lines) {
  const auto shown = static_cast<std::size_t>(lumaret::kLoggedRequestLines);
  if (lines.size() <= shown) return lines;
  const std::size_t more = lines.size() - shown;
  lines.resize(shown);
  lines.push_back("\x85 " + std::to_string(more) + " more lines");
  return lines;
}

std::vector<std::string> ReceivedLines(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  for (const std::string& entry : log) {
    if (std::string_view(entry).starts_with(kReceived))
      lines.push_back(entry.substr(kReceived.size()));
  }
  return lines;
}

class CheckingServer final : public lumaret::DocumentServer {
 public:
  CheckingServer(lumaret::FakeSerialLine& line, bool protocol19, bool moreWhileServing)
      : m_line(line), m_protocol19(protocol19), m_moreWhileServing(moreWhileServing) {}

  void SendDoc(std::string_view Request, std::int16_t& ParPos) override {
    ++served;
    lastRequest = Request;
    Check(ParPos == 1, "ParPos is not 1 when the pipeline starts");
    Check(Request.find('\r') == std::string_view::npos, "the request holds its CR");
    Check(!m_line.notification, "the notification is on while a request is served");
    const std::string_view written = std::string_view(m_line.written).substr(writtenAtCall);
    Check(written == (m_protocol19 ? std::string_view("\0\0\0\0\0\0\0\0", 8) : std::string_view()),
          "not exactly status 0 before the pipeline");
    if (m_moreWhileServing) m_line.Feed(kArrivingMeanwhile);
    ParPos = 9;
  }
  void SendRefusal(std::string_view reason) override {
    Check(m_protocol19, "a refusal under 1.1");
    Check(reason.starts_with("no EOT line within"), "a refusal that names no limit");
    Check(!m_line.notification, "the notification is on while a refusal is sent");
    Check(std::string_view(m_line.written).substr(writtenAtCall) ==
              std::string_view("\0\0\0\0\0\0\0\0", 8),
          "not exactly status 0 before the refusal");
  }

  int served = 0;
  std::string lastRequest;
  std::size_t writtenAtCall = 0;

 private:
  lumaret::FakeSerialLine& m_line;
  bool m_protocol19;
  bool m_moreWhileServing;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = data[0];
  const int laterWaits = 1 + data[1] % 32;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t split = bytes.size() * data[2] / 256;
  std::string now(bytes.substr(0, split));
  const std::string_view later = bytes.substr(split);
  // Only a first part without CR is stretched: the point is one line past the limit.
  if ((flags & kPastTheLimit) == kPastTheLimit && !now.empty() &&
      now.find('\r') == std::string::npos) {
    const std::string piece = now;
    while (now.size() <= lumaret::kMaxRequestLine) now += piece;
  }

  lumaret::FakeSerialLine line;
  lumaret::FakeClock clock;
  lumaret::support::FakeLog log;
  line.UseClock(&clock);
  const bool protocol19 = flags & kProtocol19;
  lumaret::Framer framer(line, log, protocol19);
  CheckingServer server(line, protocol19, flags & kMoreWhileServing);
  lumaret::RequestIntake intake(line, framer, log, server, clock,
                                lumaret::IntakeSettings{std::chrono::milliseconds(1000)});
  line.Feed(now);
  if (!later.empty()) line.FeedAfterWaits(laterWaits, later);
  if (flags & kLineFails) line.FailAfterWaits(1 + data[1] / 32 * 8, "the far side closed");

  const std::size_t maxCalls = now.size() + later.size() + 64;
  for (std::size_t calls = 0; calls < maxCalls; ++calls) {
    if (line.BytesWaiting() == 0) {
      // Idle as the event loop would, until the later part has arrived.
      if (later.empty() || line.waits >= laterWaits || !line.Health()) break;
      line.WaitForBytes(lumaret::kWaitSlice);
      continue;
    }
    const int servedBefore = server.served;
    server.writtenAtCall = line.written.size();
    const Outcome outcome = intake.extComm_OnComm();
    Check(server.served - servedBefore <= 1, "more than one request served in one call");
    // A request whose line failed while it was served is reported as abandoned.
    Check(outcome == Outcome::kServed
              ? server.served > servedBefore
              : server.served == servedBefore ||
                    (outcome == Outcome::kAbandoned && !line.Health()),
          "served without saying so, or said so without serving");
    const std::vector<std::string> received = ReceivedLines(log.lines);
    for (const std::string& text : received) {
      Check(text.size() <= lumaret::kMaxRequestLine, "a RECEIVED line longer than 64 KiB");
    }
    if (calls == 0 && later.empty() && !(flags & kLineFails)) {
      const FirstCall expected = ExpectedFirstCall(now, protocol19);
      Check(received == Logged(expected.lines),
            "the lines read differ from the handheld protocol's");
      Check(outcome == expected.outcome, "the outcome differs from the handheld protocol's");
      Check(outcome != Outcome::kServed || server.lastRequest == expected.request,
            "the request served is not the first line");
    }
    Check(outcome != Outcome::kNothingWaiting, "nothing waiting although a byte waited");
    if (outcome == Outcome::kExit) {
      Check(!line.notification, "the notification came back after an exit request");
      Check(line.BytesWaiting() == 0, "input left after an exit request");
      break;
    }
    if (!line.Health()) break;  // a failed line is closed: nothing more to serve
    Check(line.notification, "the notification is off after a request");
    Check(line.BytesWaiting() == 0, "input left waiting after a request");
  }
  return 0;
}

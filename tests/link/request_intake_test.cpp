#include "link/request_intake.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/fake_clock.h"
#include "link/fake_serial_line.h"
#include "support/fake_log.h"

namespace lumaret {
namespace {

using support::FakeLog;

using Outcome = RequestIntake::Outcome;
using Lines = std::vector<std::string>;

const std::string kStatus0("\0\0\0\0\0\0\0\0", 8);
const std::string kEot(1, '\x04');

// Records what SendDoc saw: the request, ParPos, and the bytes written before it ran.
class RecordingServer : public DocumentServer {
 public:
  explicit RecordingServer(FakeSerialLine& line) : m_line(line) {}
  void SendDoc(std::string_view Request, std::int16_t& ParPos) override {
    requests.emplace_back(Request);
    parPosOnEntry.push_back(ParPos);
    writtenBefore = m_line.written;
    notificationDuring = m_line.notification;
    if (during) during();
    ParPos = 9;  // the token reader moves it; the next request must start at 1 again
  }
  void SendRefusal(std::string_view reason) override {
    refusals.emplace_back(reason);
    writtenBefore = m_line.written;
  }
  Lines requests;
  Lines refusals;
  std::vector<std::int16_t> parPosOnEntry;
  std::string writtenBefore;
  bool notificationDuring = true;
  std::function<void()> during;

 private:
  FakeSerialLine& m_line;
};

class IntakeTest : public ::testing::Test {
 protected:
  void Start(bool protocol19, std::function<bool()> stopRequested = {}) {
    m_framer = std::make_unique<Framer>(line, log, protocol19);
    m_intake = std::make_unique<RequestIntake>(line, *m_framer, log, server, clock,
                                               IntakeSettings{std::chrono::seconds(30)});
    m_intake->SetStopCheck(std::move(stopRequested));
    line.UseClock(&clock);
  }
  Outcome OnComm() { return m_intake->extComm_OnComm(); }
  RequestIntake& intake() { return *m_intake; }
  Framer& framer() { return *m_framer; }

  FakeSerialLine line;
  FakeLog log;
  FakeClock clock;
  RecordingServer server{line};

 private:
  std::unique_ptr<Framer> m_framer;
  std::unique_ptr<RequestIntake> m_intake;
};

TEST_F(IntakeTest, NothingWaitingChangesNothing) {
  Start(true);
  log.AppendToLog("banner");
  EXPECT_EQ(OnComm(), Outcome::kNothingWaiting);
  EXPECT_EQ(log.clears, 0);
  EXPECT_EQ(log.lines, Lines{"banner"});
  EXPECT_TRUE(line.events.empty());
}

TEST_F(IntakeTest, Protocol19BlockIsLoggedAcknowledgedOnceAndServed) {
  Start(true);
  line.Feed("GET     http://a.example/\rAccept: */*\r\x04");  // EOT without its CR
  log.AppendToLog("banner");
  EXPECT_EQ(OnComm(), Outcome::kServed);
  EXPECT_EQ(log.transcript, (Lines{"banner", "<clear>", "RECEIVED: GET     http://a.example/",
                                   "RECEIVED: Accept: */*", "RECEIVED: " + kEot,
                                   "SENT: type 0 addinfo 0 length 0"}));
  EXPECT_EQ(server.requests, Lines{"GET     http://a.example/"});
  EXPECT_EQ(server.parPosOnEntry, std::vector<std::int16_t>{1});
  EXPECT_EQ(server.writtenBefore, kStatus0);
  EXPECT_FALSE(server.notificationDuring);
  EXPECT_EQ(line.written, kStatus0);
  EXPECT_EQ(line.events, (Lines{"notify off", "write 8", "discard", "notify on"}));
  EXPECT_EQ(line.waits, 0);  // the EOT line ends at the next read even with nothing waiting
}

TEST_F(IntakeTest, Protocol11ReadsOneLineWritesNothingAndDiscardsTheRest) {
  Start(false);
  line.Feed("GET     x\rmore\r");
  server.during = [&] { line.Feed("typed meanwhile"); };
  EXPECT_EQ(OnComm(), Outcome::kServed);
  EXPECT_EQ(log.lines, Lines{"RECEIVED: GET     x"});
  EXPECT_EQ(server.requests, Lines{"GET     x"});
  EXPECT_TRUE(line.written.empty());
  EXPECT_EQ(line.discarded, "more\rtyped meanwhile");
  EXPECT_TRUE(line.notification);
}

TEST_F(IntakeTest, EotThatBeginsALineEndsItAtTheNextRead) {
  struct Case {
    const char* name;
    std::string after;  // what follows the EOT
    std::string left;   // what is still waiting afterwards
  };
  const Case cases[] = {
      {"EOT alone", "", ""},
      {"EOT then CR", "\r", ""},
      {"EOT then another character, which is dropped", "Xnext", "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSerialLine fresh;
    FakeLog freshLog;
    FakeClock freshClock;
    RecordingServer freshServer(fresh);
    Framer framer(fresh, freshLog, true);
    RequestIntake intake(fresh, framer, freshLog, freshServer, freshClock, {});
    fresh.Feed("req\r" + kEot + c.after);
    freshServer.during = [&] { EXPECT_EQ(fresh.inputLeft(), c.left.size()); };
    EXPECT_EQ(intake.extComm_OnComm(), Outcome::kServed);
    EXPECT_EQ(freshLog.lines,
              (Lines{"RECEIVED: req", "RECEIVED: " + kEot, "SENT: type 0 addinfo 0 length 0"}));
    EXPECT_EQ(fresh.discarded, c.left);
  }
}

TEST_F(IntakeTest, EotElsewhereIsOrdinaryAndAFirstEotLineStillReadsABlock) {
  Start(true);
  line.Feed(kEot + "\ra" + kEot + "b\r" + kEot + "\r");
  EXPECT_EQ(OnComm(), Outcome::kServed);
  EXPECT_EQ(log.lines, (Lines{"RECEIVED: " + kEot, "RECEIVED: a" + kEot + "b", "RECEIVED: " + kEot,
                              "SENT: type 0 addinfo 0 length 0"}));
  EXPECT_EQ(server.requests, Lines{kEot});
}

TEST_F(IntakeTest, CrLfLinesStartWithLfSoLfEotDoesNotEndTheBlock) {
  Start(true);
  line.Feed("req\r\nnext\r\n" + kEot + "\r\n");
  EXPECT_EQ(OnComm(), Outcome::kAbandoned);
  EXPECT_EQ(log.lines,
            (Lines{"RECEIVED: req", "RECEIVED: \nnext", "RECEIVED: \n" + kEot, "RECEIVED: \n",
                   "REQUEST ABANDONED: no line end within 30 s of the last byte"}));
  EXPECT_TRUE(server.requests.empty());
  EXPECT_TRUE(line.written.empty());
}

TEST_F(IntakeTest, ExitRequests) {
  struct Case {
    const char* name;
    bool protocol19;
    std::string line;
    bool exits;
  };
  const Case cases[] = {
      {"exit", false, "exit", true},
      {"exit under 1.9 needs no block", true, "exit", true},
      {"exit with more after it", false, "exitnow please", true},
      {"ETX alone", true, "\x03", true},
      {"capital E", false, "Exit", false},
      {"first three letters", false, "exi", false},
      {"ETX and more", false, "\x03x", false},
      {"exit not at the start", false, " exit", false},
      {"empty line", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSerialLine fresh;
    FakeLog freshLog;
    FakeClock freshClock;
    RecordingServer freshServer(fresh);
    Framer framer(fresh, freshLog, c.protocol19);
    RequestIntake intake(fresh, framer, freshLog, freshServer, freshClock, {});
    fresh.Feed(c.line + "\rqueued");
    const Outcome outcome = intake.extComm_OnComm();
    EXPECT_EQ(intake.Request(), c.line);
    if (c.exits) {
      EXPECT_EQ(outcome, Outcome::kExit);
      EXPECT_EQ(freshLog.lines, Lines{"RECEIVED: " + c.line});
      EXPECT_TRUE(fresh.written.empty());
      EXPECT_TRUE(freshServer.requests.empty());
      EXPECT_EQ(fresh.discarded, "queued");
      EXPECT_EQ(fresh.events, (Lines{"notify off", "discard"}));
    } else {
      EXPECT_EQ(outcome, c.protocol19 ? Outcome::kAbandoned : Outcome::kServed);
      EXPECT_EQ(freshServer.requests, Lines{c.line});
      EXPECT_TRUE(fresh.notification);
    }
  }
}

TEST_F(IntakeTest, ParPosIsOneForEveryRequest) {
  Start(false);
  for (int i = 0; i < 2; ++i) {
    line.Feed("req\r");
    EXPECT_EQ(OnComm(), Outcome::kServed);
  }
  EXPECT_EQ(server.parPosOnEntry, (std::vector<std::int16_t>{1, 1}));
  EXPECT_EQ(log.clears, 2);
}

TEST_F(IntakeTest, IncompleteLineBlocksInSlicesUntilTheRestArrives) {
  Start(true);
  line.Feed("GE");
  line.FeedAfterWaits(3, "T x\r");
  line.FeedAfterWaits(250, kEot);  // 25 s later: still within 30 s of the last byte
  EXPECT_EQ(OnComm(), Outcome::kServed);
  EXPECT_EQ(server.requests, Lines{"GET x"});
  EXPECT_EQ(line.waits, 250);
  EXPECT_EQ(line.waited, 250 * kWaitSlice);
  // Each wait is followed by one read: blocking, not spinning.
  EXPECT_LE(line.reads, line.waits + 8);
}

TEST_F(IntakeTest, TimeLimitCountsFromTheLastByteAndBringsTheIntakeBackToListening) {
  Start(true);
  line.Feed("GET x\r");
  line.FeedAfterWaits(200, "Acc");  // 20 s in
  EXPECT_EQ(OnComm(), Outcome::kAbandoned);
  EXPECT_EQ(log.lines, (Lines{"RECEIVED: GET x", "RECEIVED: Acc",
                              "REQUEST ABANDONED: no line end within 30 s of the last byte"}));
  EXPECT_EQ(line.waited, std::chrono::seconds(50));
  EXPECT_TRUE(line.written.empty());
  EXPECT_TRUE(server.requests.empty());
  EXPECT_EQ(line.events.back(), "notify on");
  EXPECT_EQ(line.discards, 1);

  line.Feed("next\r" + kEot);  // and the next request is served
  EXPECT_EQ(OnComm(), Outcome::kServed);
  EXPECT_EQ(server.requests, Lines{"next"});
}

TEST_F(IntakeTest, LineLimitIs64KiB) {
  Start(false);
  const std::string longest(kMaxRequestLine, 'a');
  line.Feed(longest + "\r");
  EXPECT_EQ(OnComm(), Outcome::kServed);
  EXPECT_EQ(server.requests, Lines{longest});

  line.Feed(longest + "ab\r");
  EXPECT_EQ(OnComm(), Outcome::kAbandoned);
  EXPECT_EQ(log.lines, (Lines{"RECEIVED: " + longest,
                              "REQUEST ABANDONED: line longer than 65536 characters"}));
  EXPECT_EQ(line.discarded, "b\r");
  EXPECT_TRUE(line.notification);
  EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(IntakeTest, FailingLineStopsTheReadingAndLeavesTheNotificationOff) {
  Start(true);
  line.Feed("GET x\rAc");
  line.FailAfterWaits(2, "device gone");
  EXPECT_EQ(OnComm(), Outcome::kAbandoned);
  EXPECT_EQ(log.lines, (Lines{"RECEIVED: GET x", "RECEIVED: Ac",
                              "REQUEST ABANDONED: serial line failed: device gone"}));
  EXPECT_EQ(line.waits, 2);
  EXPECT_FALSE(line.notification);
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(IntakeTest, LineFailingWhileServingIsReported) {
  Start(false);
  line.Feed("GET x\r");
  server.during = [&] { line.FailAfterWaits(0, "device gone"); };
  EXPECT_EQ(OnComm(), Outcome::kAbandoned);
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_FALSE(line.notification);
}

TEST_F(IntakeTest, InputIsEmptiedBeforeTheEndByteSoTheNextRequestIsKept) {
  for (const bool protocol19 : {true, false}) {
    SCOPED_TRACE(protocol19 ? "1.9" : "1.1");
    const std::string end = protocol19 ? kEot : "";
    line = FakeSerialLine();
    Start(protocol19);
    line.Feed("GET     first\r" + end);
    const std::string second = "GET     second\r" + end;
    server.during = [&] {
      line.Feed("GET     typed meanwhile\r" + end);
      framer().EndAnswer();
      line.Feed(second);  // sent the instant the end byte arrived
    };
    EXPECT_EQ(OnComm(), Outcome::kServed);
    EXPECT_EQ(line.inputLeft(), second.size());
    EXPECT_EQ(line.written.back(), kEndOfDocument);
    const Lines tail(line.events.end() - 3, line.events.end());
    EXPECT_EQ(tail, (Lines{"discard", "write 1", "notify on"}));

    server.during = nullptr;
    EXPECT_EQ(OnComm(), Outcome::kServed);
    EXPECT_EQ(intake().Request(), "GET     second");
  }
}

TEST_F(IntakeTest, ARequestTheDiscardCutIsDroppedWholeAndTheNextOneServed) {
  struct Case {
    bool protocol19;
    const char* before;  // what the handheld had sent when the answer ended
    const char* after;   // the rest of that request
  };
  const Case cases[] = {
      {false, "GET     sec", "ond\r"},
      {true, "GET     sec", "ond\r\x04\r"},
      {true, "GET     second\r", "more\r\x04\r"},  // cut between the lines of a block
      {true, "GET     second\r", "\x04\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.protocol19 ? "1.9 " : "1.1 ") + c.before);
    const std::string end = c.protocol19 ? kEot : "";
    line = FakeSerialLine();
    server.requests.clear();
    Start(c.protocol19);
    line.Feed("GET     first\r" + end);
    server.during = [&] {
      line.Feed(c.before);
      framer().EndAnswer();
      line.Feed(std::string(c.after) + "GET     third\r" + end);
    };
    EXPECT_EQ(OnComm(), Outcome::kServed);
    server.during = nullptr;
    EXPECT_EQ(OnComm(), Outcome::kAbandoned);
    EXPECT_EQ(log.lines.back(), "REQUEST ABANDONED: cut by the discard after an answer");
    EXPECT_TRUE(line.notification);
    EXPECT_EQ(OnComm(), Outcome::kServed);
    EXPECT_EQ(server.requests, (Lines{"GET     first", "GET     third"}));
  }
}

TEST_F(IntakeTest, TheCrAfterAnEotLineBelongsToItsBlockWhenItComesLate) {
  const std::string third = "GET     third\r" + kEot + "\r";
  struct Case {
    const char* name;
    std::string before;  // what the handheld had sent when the answer ended
    std::string after;   // what came the instant the end byte went out
    std::string late;    // what comes at the second wait: for the rest of a cut request's EOT line
    bool thirdAtOnce;    // the third request is in after or late; else it comes once all is read
  };
  const Case cases[] = {
      {"the request's own CR came during its answer", "\r", third, "", true},
      {"cut in the next request, whose CR comes late", "GET     sec", "ond\r" + kEot, "\r" + third,
       true},
      {"cut in the next request, whose CR never comes", "GET     sec", "ond\r" + kEot, "", false},
      {"the discard ended at the next request's EOT", "GET     second\r" + kEot, "\r" + third, "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    line = FakeSerialLine();
    server.requests.clear();
    Start(true);
    line.Feed("GET     first\r" + kEot);  // its CR has not come when the EOT line ends
    server.during = [&] {
      line.Feed(c.before);
      framer().EndAnswer();
      line.Feed(c.after);
      line.FeedAfterWaits(2, c.late);
    };
    EXPECT_EQ(OnComm(), Outcome::kServed);
    server.during = nullptr;
    for (int reports = 0; line.inputLeft() > 0 && reports < 3; ++reports) OnComm();
    if (!c.thirdAtOnce) {
      line.Feed(third);
      EXPECT_EQ(OnComm(), Outcome::kServed);
    }
    EXPECT_EQ(server.requests, (Lines{"GET     first", "GET     third"}));
    EXPECT_EQ(line.inputLeft(), 0u);
  }
}

TEST_F(IntakeTest, ABlockWhoseLinesEndedButNoEotLineCameSaysSo) {
  Start(true);
  line.Feed("GET x\rAccept: */*\r");
  EXPECT_EQ(OnComm(), Outcome::kAbandoned);
  EXPECT_EQ(log.lines.back(), "REQUEST ABANDONED: no EOT line ended the request block within 30 s");
  EXPECT_TRUE(line.notification);
}

// Records how many discards the line had seen when each log line came.
class DiscardsSeenByLog : public FakeLog {
 public:
  explicit DiscardsSeenByLog(FakeSerialLine& line) : m_line(line) {}
  void AppendToLog(std::string_view What) override {
    FakeLog::AppendToLog(What);
    discardsAt.push_back(m_line.discards);
  }
  std::vector<int> discardsAt;

 private:
  FakeSerialLine& m_line;
};

TEST(IntakeLimitsTest, AbandonedRequestEmptiesTheInputBeforeItIsLoggedAndListensAgain) {
  std::string manyLines;
  for (int i = 0; i < kMaxRequestBlockLines + 5; ++i) manyLines += "x\r";
  std::string wideLines;
  while (wideLines.size() < kMaxRequestBlock + 5000) wideLines += std::string(999, 'w') + "\r";
  struct Case {
    const char* name;
    bool protocol19;
    std::string input;
    std::size_t receivedLines;  // the last of them counts the lines not logged
    std::string abandoned;
    bool answered;  // with a failure page naming the limit
  };
  const Case cases[] = {
      {"time limit", true, "GET x\rAcc", 2, "no line end within 30 s of the last byte", false},
      {"line limit", false, std::string(kMaxRequestLine + 1, 'a'), 1,
       "line longer than 65536 characters", false},
      {"block of lines without EOT", true, manyLines, kLoggedRequestLines + 1,
       "no EOT line within 1000 lines or 262144 bytes", true},
      {"block of bytes without EOT", true, wideLines, kLoggedRequestLines + 1,
       "no EOT line within 1000 lines or 262144 bytes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSerialLine line;
    DiscardsSeenByLog log(line);
    FakeClock clock;
    RecordingServer server(line);
    Framer framer(line, log, c.protocol19);
    RequestIntake intake(line, framer, log, server, clock,
                         IntakeSettings{std::chrono::seconds(30)});
    line.UseClock(&clock);
    line.Feed(c.input);
    EXPECT_EQ(intake.extComm_OnComm(), Outcome::kAbandoned);
    // An answer adds the status line of its acceptance.
    const std::size_t abandonedAt = c.receivedLines;
    ASSERT_EQ(log.lines.size(), abandonedAt + (c.answered ? 2 : 1));
    EXPECT_EQ(log.lines[abandonedAt], "REQUEST ABANDONED: " + c.abandoned);
    EXPECT_EQ(log.discardsAt[abandonedAt], 1) << "the input must be empty before the log line";
    EXPECT_EQ(log.discardsAt[abandonedAt - 1], 0);
    EXPECT_EQ(line.inputLeft(), 0u);
    EXPECT_TRUE(line.notification);
    EXPECT_TRUE(server.requests.empty());
    EXPECT_EQ(server.refusals, c.answered ? Lines{c.abandoned} : Lines{});
    if (c.answered) {
      EXPECT_EQ(server.writtenBefore, kStatus0);
    }

    line.Feed(c.protocol19 ? "next\r" + kEot : "next\r");
    EXPECT_EQ(intake.extComm_OnComm(), Outcome::kServed);
    EXPECT_EQ(server.requests, Lines{"next"});
  }
}

TEST_F(IntakeTest, BlockOfTheMostLinesIsServedAndItsFirstLinesAreLogged) {
  Start(true);
  std::string block = "GET x\r";
  for (int i = 2; i < kMaxRequestBlockLines; ++i) block += "h" + std::to_string(i) + "\r";
  line.Feed(block + kEot);
  EXPECT_EQ(OnComm(), Outcome::kServed);
  EXPECT_EQ(server.requests, Lines{"GET x"});
  ASSERT_EQ(log.lines.size(), static_cast<std::size_t>(kLoggedRequestLines) + 2);
  EXPECT_EQ(log.lines[kLoggedRequestLines - 1], "RECEIVED: h20");
  EXPECT_EQ(log.lines[kLoggedRequestLines], "RECEIVED: \x85 980 more lines");

  // The next request's lines are logged again.
  line.Feed("GET y\r" + kEot);
  EXPECT_EQ(OnComm(), Outcome::kServed);
  EXPECT_EQ(log.lines, (Lines{"RECEIVED: GET y", "RECEIVED: " + kEot,
                             "SENT: type 0 addinfo 0 length 0"}));
}

TEST_F(IntakeTest, StopSignalEndsTheWaitForTheRestAtOnce) {
  int asked = 0;
  Start(true, [&] { return ++asked >= 3; });
  line.Feed("GET x\rAcc");
  EXPECT_EQ(OnComm(), Outcome::kAbandoned);
  EXPECT_EQ(log.lines.back(), "REQUEST ABANDONED: Lumaret is ending");
  EXPECT_EQ(line.waits, 2);
  EXPECT_FALSE(line.notification) << "nothing is served once the program is ending";
  EXPECT_TRUE(server.requests.empty());
}

}  // namespace
}  // namespace lumaret

// A handheld that misbehaves on the line, and a line that changes hands, against the real proxy:
// two TCP peers in turn on `listen:` and `tcp:`.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"
#include "link/frame.h"

namespace lumaret::faults {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using e2e::PortAtEnd;

TEST(SecondHandheld, StartsWithNothingOfTheFirstOnEitherKindOfSocket) {
  for (const bool listen : {true, false}) {
    SCOPED_TRACE(listen ? "listen:" : "tcp:");
    FaultRun run;
    std::uint16_t port = 0;
    if (!listen) {
      port = run.Proxy().ListenForProxy();
      ASSERT_NE(port, 0);
    }
    run.Options().passDevice = false;
    run.Options().extraArguments = {
        "--device", listen ? std::string("listen:0") : "tcp:127.0.0.1:" + std::to_string(port)};
    run.Options().settingsText += "[convert]\ncontinuation=on\n";
    ASSERT_TRUE(run.Start());
    // Connects the next handheld.
    auto connect = [&] {
      if (listen) {
        if (port == 0) {
          const auto waiting = run.Proxy().WaitForLogText("LINE: waiting for the handheld on ");
          if (!waiting) return false;
          port = PortAtEnd(*waiting);
        }
        return run.Proxy().ConnectLine(port) && run.WaitUntilListening();
      }
      return run.Proxy().ListenForProxy(port) == port && run.Proxy().AcceptProxy() &&
             run.WaitUntilListening();
    };

    // The first one asks for a long page, kept in parts, and leaves during its first part.
    ASSERT_TRUE(connect()) << run.Proxy().Stdout();
    run.Proxy().WriteToProxy("GET URL " + run.Url("/repeat/30000?type=text/html&text=word+") +
                             "\r\x04\r");
    for (std::optional<Frame> frame; (frame = run.Proxy().ReadFrame()) && frame->type != 2;) {
    }
    run.Proxy().CloseLine();
    ASSERT_TRUE(run.Proxy().WaitForLogText("ERROR: delivery stopped")) << run.Proxy().Stdout();

    // The next one is offered no link to that page, and its relative address has no base, so
    // nothing is fetched for it.
    ASSERT_TRUE(connect()) << run.Proxy().Stdout();
    const std::string refusal = DataOf(run.Serve("http://lumaret.invalid/part/00000000/2"));
    EXPECT_THAT(refusal, HasSubstr("Part not kept"));
    EXPECT_THAT(refusal, Not(HasSubstr("The last page")));
    EXPECT_THAT(DataOf(run.Serve("page.html")), HasSubstr("ninth character"));
    EXPECT_TRUE(run.Proxy().WaitForLogText("ERROR: the address has no scheme"))
        << run.Proxy().Stdout();
    EXPECT_TRUE(run.ServesThePage());
  }
}

TEST(StopSignal, DuringARequestTheHandheldGetsAShortPageAndTheEndByte) {
  struct Case {
    const char* name;
    const char* path;
    std::int16_t frameType;  // the stop comes once a frame of this type (and status) arrived
    std::int16_t addInfo;
  };
  const Case cases[] = {
      {"while fetching", "/slow/30", kStatusFrame, kStatusFetching},
      {"while sending", "/repeat/10000?type=text/plain", kDataFrame, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultRun run;
    ASSERT_TRUE(run.Start());
    ProxyHarness& proxy = run.Proxy();
    proxy.WriteToProxy("GET URL " + run.Url(c.path) + "\r\x04\r");
    std::vector<Frame> early;
    for (std::optional<Frame> frame; (frame = proxy.ReadFrame());) {
      early.push_back(*frame);
      if (frame->type == c.frameType && frame->addInfo == c.addInfo) break;
    }
    proxy.Signal(SIGTERM);
    ProxyHarness::Answer answer = proxy.ReadAnswer();
    answer.frames.insert(answer.frames.begin(), early.begin(), early.end());
    EXPECT_TRUE(AnsweredWith(answer, "Lumaret is ending")) << proxy.Stdout();
    EXPECT_TRUE(proxy.WaitForExit(seconds(5)).has_value());
    EXPECT_THAT(proxy.Stdout(), HasSubstr("REQUEST ENDED: Lumaret is ending"));
    EXPECT_THAT(proxy.Stdout(), Not(HasSubstr("delivery stopped")));
  }
}

TEST(Flood, APeerThatFloodsDuringItsAnswerDoesNotGrowTheProxy) {
  FaultRun run;
  run.Options().passDevice = false;
  run.Options().extraArguments = {"--device", "listen:0"};
  ASSERT_TRUE(run.Start());
  const auto waiting = run.Proxy().WaitForLogText("LINE: waiting for the handheld on ");
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(run.Proxy().ConnectLine(PortAtEnd(*waiting)));
  ASSERT_TRUE(run.WaitUntilListening());
  // The same answer once without a flood: what serving it costs anyway is not counted.
  const std::string request = "GET URL " + run.Url("/repeat/5000?type=text/plain") + "\r\x04\r";
  run.Proxy().WriteToProxy(request);
  ASSERT_TRUE(run.Proxy().ReadAnswer().ended);
  const long before = PeakMemoryKb(run.Proxy().Pid());

  // Ten pieces, about five seconds of answer, and bytes without a line end all the while.
  run.Proxy().WriteToProxy(request);
  std::atomic<bool> answered = false;
  std::thread flooder([&] {
    const std::string chunk(1024 * 1024, 'x');
    while (!answered) run.Proxy().WriteToProxy(chunk);
  });
  std::string answer;
  while (!answer.ends_with('\x04')) {
    const std::string more = run.Proxy().ReadFromProxy(64 * 1024, milliseconds(2000));
    if (more.empty()) break;
    answer += more;
  }
  const long grown = PeakMemoryKb(run.Proxy().Pid()) - before;
  answered = true;
  flooder.join();
  EXPECT_THAT(answer, ::testing::EndsWith("\x04"));
  std::cout << "peak memory grew by " << grown << " kB during the flood\n";
  EXPECT_LT(grown, 48 * 1024);
}

TEST(CutRequest, ATypistCutByTheDiscardAfterAnAnswerLosesThatRequestWhole) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  ProxyHarness& proxy = run.Proxy();
  proxy.WriteToProxy("GET URL " + run.Url(kPagePath) + "\r\x04\r");
  std::vector<Frame> early;
  for (std::optional<Frame> frame; (frame = proxy.ReadFrame());) {
    early.push_back(*frame);
    if (frame->type == kStatusFrame && frame->addInfo == kStatusSending) break;
  }
  // The next request is typed at a byte a millisecond while the answer goes out, long enough
  // that the answer's end falls inside it. Its EOT line ends it without a CR, so no byte comes
  // after the block.
  const std::string next = "GET URL " + run.Url("/next.html?") + std::string(1500, 'x') + "\r\x04";
  std::thread typist([&] {
    for (const char c : next) {
      proxy.WriteToProxy(std::string(1, c));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  typist.join();  // the answer, a few hundred bytes, waits in the line meanwhile
  ProxyHarness::Answer answer = proxy.ReadAnswer();
  answer.frames.insert(answer.frames.begin(), early.begin(), early.end());
  EXPECT_TRUE(AnsweredWith(answer, kPageText)) << proxy.Stdout();
  EXPECT_TRUE(proxy.WaitForLogText("REQUEST ABANDONED: cut by the discard after an answer"))
      << proxy.Stdout();
  ASSERT_TRUE(run.WaitUntilListening());
  EXPECT_THAT(proxy.ReadAvailable(milliseconds(300)), ::testing::IsEmpty());
  for (const std::string& line : proxy.LogLines()) {
    EXPECT_FALSE(line.starts_with("ABSOLUTE URL: ") && line.find("xxx") != std::string::npos)
        << line;
  }
  EXPECT_TRUE(run.ServesThePage());
}

}  // namespace
}  // namespace lumaret::faults

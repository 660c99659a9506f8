// A handheld that misbehaves on the line: the proxy abandons what cannot be a request, answers
// what is one, never serves two at once, and ends cleanly when the cable goes.
#include <sys/resource.h>

#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"
#include "link/frame.h"

namespace lumaret::faults {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::size_t kMiB = 1024 * 1024;

TEST(Handheld, StoppingInTheMiddleOfALineOrOfABlockIsAbandonedAtTheLimit) {
  struct Case {
    const char* name;
    const char* end;  // after the request line's text
    const char* abandoned;
  };
  const Case cases[] = {
      {"in the line", "", "REQUEST ABANDONED: no line end within 1 s of the last byte"},
      {"after the line, as a terminal's Enter leaves it", "\r",
       "REQUEST ABANDONED: no EOT line ended the request block within 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultRun run;
    run.SetLimits({.line = seconds(1)});
    ASSERT_TRUE(run.Start());
    run.Proxy().WriteToProxy("GET URL " + run.Url(kPagePath) + c.end);
    EXPECT_TRUE(run.Proxy().WaitForLogText(c.abandoned)) << run.Proxy().Stdout();
    ASSERT_TRUE(run.WaitUntilListening());
    // Listening again: whatever it wrote for the line has come already.
    EXPECT_THAT(run.Proxy().ReadAvailable(milliseconds(0)), IsEmpty());
    EXPECT_TRUE(run.ServesThePage());
  }
}

TEST(Handheld, AMebibyteWithoutCrIsAbandonedInBoundedMemory) {
  FaultRun run;
  run.SetLimits({.line = seconds(1)});
  ASSERT_TRUE(run.Start());
  const long before = PeakMemoryKb(run.Proxy().Pid());
  run.Flood(std::string(kMiB, 'x'));
  EXPECT_TRUE(run.Proxy().WaitForLogText("REQUEST ABANDONED: line longer than 65536 characters"));
  ASSERT_TRUE(run.WaitUntilListening());
  // The line is cut at 64 KiB and what follows is discarded, never gathered.
  EXPECT_LT(PeakMemoryKb(run.Proxy().Pid()) - before, 16 * 1024);
  EXPECT_THAT(run.Proxy().ReadAvailable(milliseconds(0)), IsEmpty());
  EXPECT_TRUE(run.ServesThePage());
}

TEST(Handheld, RandomBytesNeverStopTheProxy) {
  FaultRun run;
  run.SetLimits({.line = seconds(1)});
  ASSERT_TRUE(run.Start());
  std::mt19937 random(20261222);
  // In rounds: what arrives while a request is served is discarded, so one long stream would
  // mostly be thrown away unread.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    run.Flood(noise);
    ASSERT_TRUE(run.WaitUntilListening()) << run.Proxy().Stdout();
    run.Proxy().ReadAvailable(milliseconds(100));  // answers to blocks that had their EOT line
  }
  EXPECT_TRUE(run.Proxy().Running());
  EXPECT_THAT(run.Proxy().Stdout(), Not(HasSubstr("Lumaret stops")));
  EXPECT_TRUE(run.ServesThePage());
}

// A block that never ends is answered at the limit on its lines, with the page that names it;
// it logs its first lines alone, and a flood of them keeps the log small.
TEST(Handheld, ABlockOfJunkLinesIsAnsweredAndAFloodOfThemKeepsTheLogSmall) {
  struct Case {
    const char* name;
    std::size_t lines;
    std::size_t maxLogBytes;
  };
  const Case cases[] = {
      {"5,000 lines", 5000, 16 * 1024},
      {"a flood of 4 MiB", 4 * kMiB / 5, 64 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultRun run;
    run.SetLimits({.line = seconds(1)});
    ASSERT_TRUE(run.Start());
    const std::size_t before = run.Proxy().Stdout().size();
    std::string junk;
    for (std::size_t i = 0; i < c.lines; ++i) junk += "junk\r";
    run.Flood(junk);
    const std::string answers = run.Proxy().ReadUntilQuiet(milliseconds(1500));
    EXPECT_THAT(answers, HasSubstr("no EOT line within 1000 lines or 262144 bytes"));
    EXPECT_THAT(answers, HasSubstr(std::string(1, kEndOfDocument)));
    ASSERT_TRUE(run.WaitUntilListening());
    const std::string log = run.Proxy().Stdout().substr(before);
    EXPECT_LT(log.size(), c.maxLogBytes) << log.substr(0, 4096);
    EXPECT_THAT(log, HasSubstr("RECEIVED: junk\nREPEATED: 19 more times\n"
                               "RECEIVED: \u2026 980 more lines\n"
                               "REQUEST ABANDONED: no EOT line within 1000 lines"));
    EXPECT_TRUE(run.ServesThePage());
  }
}

TEST(Handheld, ASecondRequestWhileTheFirstIsServedIsDiscarded) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  ProxyHarness& proxy = run.Proxy();
  proxy.WriteToProxy("GET URL " + run.Url("/slow/2") + "\r\x04\r");
  std::vector<Frame> early;
  for (std::optional<Frame> frame; (frame = proxy.ReadFrame());) {
    early.push_back(*frame);
    if (frame->type == kStatusFrame && frame->addInfo == kStatusFetching) break;
  }
  proxy.WriteToProxy("GET URL " + run.Url(kPagePath) + "\r\x04\r");

  ProxyHarness::Answer answer = proxy.ReadAnswer();
  answer.frames.insert(answer.frames.begin(), early.begin(), early.end());
  EXPECT_TRUE(AnsweredWith(answer, "DozivuZir/1.9")) << proxy.Stdout();
  ASSERT_TRUE(run.WaitUntilListening());
  EXPECT_THAT(proxy.ReadAvailable(milliseconds(500)), IsEmpty());
  EXPECT_THAT(proxy.Stdout(), Not(HasSubstr(kPagePath)));
  EXPECT_TRUE(run.ServesThePage());
}

TEST(Handheld, ClosingItsSideDuringADeliveryEndsTheProxyPromptly) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  ProxyHarness& proxy = run.Proxy();
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  const double reapedBefore = children.ru_utime.tv_sec + children.ru_utime.tv_usec / 1e6 +
                              children.ru_stime.tv_sec + children.ru_stime.tv_usec / 1e6;
  // 10240 characters: 20 pieces, 0.75 s after each.
  proxy.WriteToProxy("GET URL " + run.Url("/bytes/30000?type=text/plain") + "\r\x04\r");
  for (std::optional<Frame> frame; (frame = proxy.ReadFrame());) {
    if (frame->type == kDataFrame) break;
  }
  const double cpuAtClose = CpuSeconds(proxy.Pid());
  const auto closedAt = std::chrono::steady_clock::now();
  proxy.CloseLine();

  // The rest of the delivery would take 14 s; the proxy notices at the next piece.
  EXPECT_EQ(proxy.WaitForExit(milliseconds(30000)), 1) << proxy.Stdout();
  EXPECT_LT(std::chrono::steady_clock::now() - closedAt, seconds(10));
  ::getrusage(RUSAGE_CHILDREN, &children);
  const double reapedAfter = children.ru_utime.tv_sec + children.ru_utime.tv_usec / 1e6 +
                             children.ru_stime.tv_sec + children.ru_stime.tv_usec / 1e6;
  // No storm of error reports: the closed line costs next to no processor time.
  EXPECT_LT(reapedAfter - reapedBefore - cpuAtClose, 1.0);
  EXPECT_THAT(proxy.Stdout(), HasSubstr("ERROR: "));
  EXPECT_THAT(proxy.Stdout(), HasSubstr("Lumaret stops"));
}

}  // namespace
}  // namespace lumaret::faults

// Requests over the real line: what the first answer is under each protocol, the EOT rule, CR LF
// line ends and the line time limit. Only the first frame is checked, so the same tests hold
// whatever the document server sends after status 0.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/proxy_harness.h"

namespace lumaret::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Nothing listens on the discard port: a real downloader fails at once. The URL starts at the
// request's ninth character.
constexpr char kRequest[] = "GET URL http://127.0.0.1:9/x";
constexpr char kUrl[] = "http://127.0.0.1:9/x";
constexpr char kEotShown[] = "\u2404";

class IntakeE2e : public ::testing::Test {
 protected:
  void Start(const std::string& protocol, const std::string& settings = "") {
    m_proxy.Options().protocol = protocol;
    m_proxy.Options().settingsText = settings;
    ASSERT_TRUE(m_proxy.Start()) << m_proxy.StartError();
    ASSERT_TRUE(m_proxy.WaitForLogText("lumaret.invalid")) << m_proxy.Stderr();
  }
  void ExpectStatus0() {
    const std::optional<Frame> frame = m_proxy.ReadFrame();
    ASSERT_TRUE(frame) << m_proxy.Stdout();
    EXPECT_EQ(frame->type, 0);
    EXPECT_EQ(frame->addInfo, 0);
    EXPECT_EQ(frame->length, 0);
  }
  ProxyHarness m_proxy;
};

TEST_F(IntakeE2e, Protocol19BlockIsLoggedAndAcknowledgedWithStatus0) {
  Start("1.9");
  m_proxy.WriteToProxy(std::string(kRequest) + "\rAccept: */*\r\x04\r");
  ExpectStatus0();
  ASSERT_TRUE(m_proxy.WaitForLogText("SENT: type 0 addinfo 0 length 0"));
  const auto lines = m_proxy.LogLines();
  const auto received = std::find(lines.begin(), lines.end(), std::string("RECEIVED: ") + kRequest);
  ASSERT_NE(received, lines.end());
  ASSERT_GE(lines.end() - received, 3);
  EXPECT_EQ(received[-1], "");  // the log was emptied when the request came
  EXPECT_EQ(received[1], "RECEIVED: Accept: */*");
  EXPECT_EQ(received[2], std::string("RECEIVED: ") + kEotShown);
  EXPECT_TRUE(m_proxy.WaitForLogText(std::string("ABSOLUTE URL: ") + kUrl)) << m_proxy.Stdout();
}

TEST_F(IntakeE2e, EotEndsItsLineWithOrWithoutCrAndDropsTheNextCharacter) {
  Start("1.9");
  m_proxy.WriteToProxy(std::string(kRequest) + "\r\x04x");
  ExpectStatus0();
  EXPECT_TRUE(m_proxy.WaitForLogText(std::string("RECEIVED: ") + kEotShown));
}

TEST_F(IntakeE2e, Protocol11GetsNoStatusFrame) {
  Start("1.1");
  m_proxy.WriteToProxy(std::string(kRequest) + "\r");
  // The bare failure page and the end byte: no frame header, which would begin with a zero byte.
  const std::string answer = m_proxy.ReadBareAnswer();
  ASSERT_FALSE(answer.empty()) << m_proxy.Stdout();
  EXPECT_EQ(answer.back(), '\x04') << answer;
  EXPECT_NE(answer.front(), '\0');
  EXPECT_THAT(answer, HasSubstr("could not be served"));
  EXPECT_THAT(answer, HasSubstr(kUrl));
  EXPECT_THAT(m_proxy.Stdout(), HasSubstr(std::string("RECEIVED: ") + kRequest));
  EXPECT_THAT(m_proxy.Stdout(), Not(HasSubstr("SENT: ")));
  EXPECT_TRUE(m_proxy.Running());
}

TEST_F(IntakeE2e, CrLfUnder11LeavesTheLfToBeDiscarded) {
  Start("1.1");
  m_proxy.WriteToProxy(std::string(kRequest) + "\r\n");
  ASSERT_TRUE(m_proxy.WaitForLogText(std::string("RECEIVED: ") + kRequest));
  ASSERT_FALSE(m_proxy.ReadBareAnswer().empty()) << m_proxy.Stdout();
  // The next request shows where the LF went: had it been kept, it would begin the next line.
  const std::size_t before = m_proxy.LogLines().size();
  m_proxy.WriteToProxy(std::string(kRequest) + "\r");
  const std::optional<std::string> next = m_proxy.WaitForLogLine(
      [](const std::string& line) { return line.starts_with("RECEIVED: "); }, kEventTimeout,
      before);
  ASSERT_TRUE(next) << m_proxy.Stdout();
  EXPECT_EQ(*next, std::string("RECEIVED: ") + kRequest);
}

TEST_F(IntakeE2e, CrLfUnder19NeverEndsTheBlockSoTheTimeLimitAbandonsIt) {
  // After CR LF the LF begins the next line, so "LF EOT" is not the EOT line.
  Start("1.9", "[limits]\nline_timeout=1\n");
  m_proxy.WriteToProxy(std::string(kRequest) + "\r\n\x04\r\n");
  ASSERT_TRUE(m_proxy.WaitForLogText("REQUEST ABANDONED")) << m_proxy.Stdout();
  EXPECT_TRUE(m_proxy.WaitForLogText(std::string("RECEIVED: \u240A") + kEotShown));
  EXPECT_THAT(m_proxy.Stdout(), Not(HasSubstr("SENT: ")));

  // Back to listening: the next block is served.
  ASSERT_TRUE(m_proxy.WaitUntilListening());
  m_proxy.WriteToProxy(std::string(kRequest) + "\r\x04\r");
  ExpectStatus0();
}

TEST_F(IntakeE2e, IncompleteLineIsAbandonedAfterTheLimitAndTheNextRequestServed) {
  Start("1.9", "[limits]\nline_timeout=1\n");
  m_proxy.WriteToProxy("GET URL http://127.0.0.1:9/hal");
  ASSERT_TRUE(m_proxy.WaitForLogText("REQUEST ABANDONED")) << m_proxy.Stdout();
  EXPECT_TRUE(m_proxy.WaitForLogText("RECEIVED: GET URL http://127.0.0.1:9/hal"));
  ASSERT_TRUE(m_proxy.WaitUntilListening());
  m_proxy.WriteToProxy(std::string(kRequest) + "\r\x04\r");
  ExpectStatus0();
}

TEST_F(IntakeE2e, ExitAndEtxEndTheConsoleProgramWithZero) {
  for (const char* exitLine : {"exit now\r", "\x03\r"}) {
    SCOPED_TRACE(exitLine);
    ProxyHarness proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.StartError();
    ASSERT_TRUE(proxy.WaitForLogText("lumaret.invalid"));
    proxy.WriteToProxy(exitLine);
    EXPECT_EQ(proxy.WaitForExit(), 0) << proxy.Stderr();
    EXPECT_EQ(proxy.ReadAvailable(milliseconds(200)), "");
  }
}

TEST_F(IntakeE2e, FarSideClosingDuringARequestEndsPromptlyWithStatusOne) {
  Start("1.9", "[limits]\nline_timeout=60\n");
  m_proxy.WriteToProxy("GET URL http://127.0.0.1:9/half");  // the intake waits for the rest
  // The empty line of the emptied log: the intake has taken the request and waits for its end.
  ASSERT_TRUE(m_proxy.WaitForLogLine([](const std::string& line) { return line.empty(); }))
      << m_proxy.Stdout();
  m_proxy.CloseLine();
  // Promptly: long before the 60 s line limit would have ended the wait.
  EXPECT_EQ(m_proxy.WaitForExit(milliseconds(30000)), 1) << m_proxy.Stdout();
  EXPECT_THAT(m_proxy.Stdout(), HasSubstr("Lumaret stops"));
}

TEST_F(IntakeE2e, StopSignalEndsTheWaitForTheRestOfARequestAtOnce) {
  Start("1.9", "[limits]\nline_timeout=60\n");
  m_proxy.WriteToProxy("GET http://127.0.0.1:9/half\r");  // no EOT line: the block goes on
  ASSERT_TRUE(m_proxy.WaitForLogText("RECEIVED: GET http://127.0.0.1:9/half")) << m_proxy.Stdout();
  m_proxy.Signal(SIGTERM);
  // At once: long before the 60 s line limit would have ended the wait.
  EXPECT_EQ(m_proxy.WaitForExit(milliseconds(10000)), 0) << m_proxy.Stdout();
  EXPECT_THAT(m_proxy.Stdout(), HasSubstr("REQUEST ABANDONED: Lumaret is ending"));
}

TEST(PtyE2e, ProxyMadeLineServesAndOutlivesTheEmulatorClosingIt) {
  ProxyOptions options;
  options.passDevice = false;
  options.extraArguments = {"--device", "pty"};
  ProxyHarness proxy(options);
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  const std::optional<std::string> line = proxy.WaitForLogText("LINE: attach the handheld to ");
  ASSERT_TRUE(line) << proxy.Stderr();
  const std::string path = line->substr(line->rfind(' ') + 1);
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(proxy.AttachLine(path)) << path;
    proxy.WriteToProxy(std::string(kRequest) + "\r\x04\r");
    const std::optional<Frame> frame = proxy.ReadFrame();
    ASSERT_TRUE(frame) << proxy.Stdout();
    EXPECT_EQ(frame->type, 0);
    EXPECT_EQ(frame->addInfo, 0);
    proxy.ReadAnswer(milliseconds(3000));  // the rest of the answer, whatever it holds
    // The emulator goes; the proxy says it has seen that and waits for it to come back, where a
    // failed line would have stopped it.
    const std::size_t before = proxy.LogLines().size();
    proxy.CloseLine();
    EXPECT_TRUE(proxy.WaitForLogLine(
        [](const std::string& l) { return l.starts_with("LINE: the handheld closed "); },
        kEventTimeout, before))
        << proxy.Stdout();
    EXPECT_THAT(proxy.Stdout(), Not(HasSubstr("Lumaret stops")));
    EXPECT_TRUE(proxy.Running());
  }
}

}  // namespace
}  // namespace lumaret::e2e

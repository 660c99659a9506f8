// A serial device that goes away and comes back, against the real proxy. socat makes a
// pseudo-terminal pair with a link to each side, as a USB adapter's lasting name
// (/dev/serial/by-id/...) is a link; the test takes the pair away and makes it again, and the
// handheld is lumaret-probe, or the harness, on the pair's other side.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"
#include "link/frame.h"

extern char** environ;

namespace lumaret::faults {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_symlink(path, ignored);
}

// Waits, polling with a bound, until done says so.
bool PollUntil(const std::function<bool()>& done, milliseconds limit = e2e::kEventTimeout) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// "socat pty,link=DEVICE pty,link=HANDHELD": what one side writes, the other reads.
class SocatPair {
 public:
  SocatPair(std::string device, std::string handheld)
      : m_device(std::move(device)), m_handheld(std::move(handheld)) {}
  ~SocatPair() { Stop(); }
  SocatPair(const SocatPair&) = delete;
  SocatPair& operator=(const SocatPair&) = delete;

  // Starts socat and waits until both links are there.
  ::testing::AssertionResult Start() {
    const std::string device = "pty,raw,echo=0,link=" + m_device;
    const std::string handheld = "pty,raw,echo=0,link=" + m_handheld;
    char socat[] = "socat";
    char* argv[] = {socat, const_cast<char*>(device.c_str()), const_cast<char*>(handheld.c_str()),
                    nullptr};
    if (::posix_spawnp(&m_pid, socat, nullptr, nullptr, argv, environ) != 0) {
      m_pid = -1;
      return ::testing::AssertionFailure() << "socat cannot be started (scripts/install-deps)";
    }
    if (!PollUntil([&] { return Exists(m_device) && Exists(m_handheld); }))
      return ::testing::AssertionFailure() << "socat made no links";
    return ::testing::AssertionSuccess();
  }
  // Ends socat, which takes its links away.
  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  std::string m_device;
  std::string m_handheld;
  pid_t m_pid = -1;
};

// The document lumaret-probe received for the request line, on the handheld's side of the pair.
std::string Probe(const std::string& handheld, const std::string& url) {
  const std::string command = "'" LUMARET_BIN_DIR "/lumaret-probe' --timeout 20 --device '" +
                              handheld + "' 'GET URL " + url + "' 2>/dev/null";
  FILE* probe = ::popen(command.c_str(), "r");
  if (probe == nullptr) return {};
  std::string document;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, probe)) > 0;)
    document.append(buffer, got);
  ::pclose(probe);
  return document;
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class LineReturn : public ::testing::Test {
 protected:
  void SetUp() override {
    m_run.Options().passDevice = false;
    m_run.Options().extraArguments = {"--device", m_device};
  }
  std::string Path(const char* name) const { return m_run.Folder() + "/" + name; }

  FaultRun m_run;
  const std::string m_device = Path("ttyFAKE");
  const std::string m_handheld = Path("ttyHAND");
};

TEST_F(LineReturn, ADeviceThatGoesAwayIsWaitedForWithoutCostAndServesAgainWhenItIsBack) {
  SocatPair pair(m_device, m_handheld);
  ASSERT_TRUE(pair.Start());
  ASSERT_TRUE(m_run.Start());
  ProxyHarness& proxy = m_run.Proxy();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: " + m_device + " at 9600 8N1")) << proxy.Stderr();
  EXPECT_THAT(Probe(m_handheld, m_run.Url(kPagePath)), HasSubstr(kPageText)) << proxy.Stdout();

  pair.Stop();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: " + m_device + " is gone; waiting for it"))
      << proxy.Stdout();
  // Tried again every second, and otherwise asleep: less than 1 % of a processor over 10 s.
  const double before = CpuSeconds(proxy.Pid());
  std::this_thread::sleep_for(seconds(10));
  const double used = CpuSeconds(proxy.Pid()) - before;
  std::cout << "the waiting proxy used " << used << " s of processor time in 10 s\n";
  EXPECT_LT(used, 0.1);
  ASSERT_TRUE(proxy.Running());

  // The request is written as soon as the node is back; it waits in the line until the proxy
  // has opened it again.
  ASSERT_TRUE(pair.Start());
  const auto back = Clock::now();
  ASSERT_TRUE(proxy.AttachLine(m_handheld));
  proxy.WriteToProxy("GET URL " + m_run.Url(kPagePath) + "\r\x04\r");
  const std::optional<Frame> first = proxy.ReadFrame();
  const auto served = Clock::now();
  ASSERT_TRUE(first) << proxy.Stdout();
  ProxyHarness::Answer answer = proxy.ReadAnswer();
  answer.frames.insert(answer.frames.begin(), *first);
  EXPECT_TRUE(AnsweredWith(answer, kPageText)) << proxy.Stdout();
  const auto ms = std::chrono::duration_cast<milliseconds>(served - back).count();
  std::cout << "from the node's return to the first byte served: " << ms << " ms\n";
  EXPECT_LT(served - back, seconds(3));

  proxy.CloseLine();
  EXPECT_THAT(Probe(m_handheld, m_run.Url(kPagePath)), HasSubstr(kPageText)) << proxy.Stdout();
  const std::vector<std::string> log = proxy.LogLines();
  EXPECT_EQ(Count(log, "LINE: " + m_device + " is gone; waiting for it"), 1u) << proxy.Stdout();
  EXPECT_EQ(Count(log, "LINE: " + m_device + " is back"), 1u) << proxy.Stdout();
  EXPECT_THAT(proxy.Stdout(), ::testing::Not(HasSubstr("Lumaret stops")));
}

TEST_F(LineReturn, ARequestCutByTheLineEndsAndALinkToAnotherTerminalIsFollowedUntilSigterm) {
  SocatPair pair(m_device, m_handheld);
  ASSERT_TRUE(pair.Start());
  // Made while the first pair is there: its pseudo-terminals are others.
  SocatPair other(Path("otherFAKE"), Path("otherHAND"));
  ASSERT_TRUE(other.Start());
  const std::string otherTarget = std::filesystem::read_symlink(Path("otherFAKE")).string();
  ASSERT_NE(otherTarget, std::filesystem::read_symlink(m_device).string());
  ASSERT_TRUE(m_run.Start());
  ProxyHarness& proxy = m_run.Proxy();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: " + m_device + " at 9600 8N1")) << proxy.Stderr();

  // The device goes in the middle of a long answer.
  ASSERT_TRUE(proxy.AttachLine(m_handheld));
  proxy.WriteToProxy("GET URL " + m_run.Url("/repeat/30000?type=text/plain") + "\r\x04\r");
  for (std::optional<Frame> frame; (frame = proxy.ReadFrame()) && frame->type != kDataFrame;) {
  }
  proxy.CloseLine();
  pair.Stop();
  EXPECT_TRUE(m_run.LogHasError("delivery stopped"));
  ASSERT_TRUE(proxy.WaitForLogText("LINE: " + m_device + " is gone; waiting for it"))
      << proxy.Stdout();

  // The name comes back as a link to another pseudo-terminal.
  std::filesystem::create_symlink(otherTarget, m_device);
  ASSERT_TRUE(proxy.WaitForLogText("LINE: " + m_device + " is back")) << proxy.Stdout();
  EXPECT_THAT(Probe(Path("otherHAND"), m_run.Url(kPagePath)), HasSubstr(kPageText))
      << proxy.Stdout();

  // Gone again, and SIGTERM ends the wait at once.
  other.Stop();
  std::filesystem::remove(m_device);
  ASSERT_TRUE(PollUntil([&] {
    return Count(proxy.LogLines(), "LINE: " + m_device + " is gone; waiting for it") == 2;
  })) << proxy.Stdout();
  const auto signalled = Clock::now();
  proxy.Signal(SIGTERM);
  EXPECT_EQ(proxy.WaitForExit(), 0) << proxy.Stdout();
  EXPECT_LT(Clock::now() - signalled, seconds(1));
}

}  // namespace
}  // namespace lumaret::faults

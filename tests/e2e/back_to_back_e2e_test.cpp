// A handheld that sends its next request the instant the end byte of the last answer arrives,
// on a machine whose every core is busy: no request may be lost to the input the proxy empties
// at the end of an answer.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/proxy_harness.h"

namespace lumaret::e2e {
namespace {

constexpr int kRequests = 200;
// The load ends by itself after this long, should the test be killed before it ends the load.
constexpr unsigned kLoadLimitSeconds = 280;

// One spinning child process per core, ended by its pid when the test is done.
class BusyCores {
 public:
  BusyCores() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::alarm(kLoadLimitSeconds);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) m_pids.push_back(pid);
    }
  }
  ~BusyCores() {
    for (const pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (const pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;
  std::size_t size() const { return m_pids.size(); }

 private:
  std::vector<pid_t> m_pids;
};

// Everything of one answer up to and including its end byte, and not one byte more: under "1.9"
// frame by frame (every header starts with a zero byte), under "1.1" up to the first byte 4.
// Empty when the answer does not end.
std::string ReadToTheEndByte(ProxyHarness& proxy, bool protocol19) {
  std::string answer;
  for (;;) {
    const std::string first = proxy.ReadFromProxy(1);
    if (first.empty()) return {};
    answer += first;
    if (first[0] == 4) return answer;
    if (!protocol19) continue;
    const std::string header = first + proxy.ReadFromProxy(7);
    if (header.size() < 8) return {};
    const Frame frame = support::ParseHeader(header);
    const std::string payload = proxy.ReadFromProxy(static_cast<std::size_t>(frame.length));
    if (payload.size() != static_cast<std::size_t>(frame.length)) return {};
    answer += header.substr(1) + payload;
  }
}

// Plays the handheld for kRequests requests; the first fault found, or empty.
std::string RunBackToBack(ProxyHarness& proxy, bool protocol19) {
  // Nothing listens on the discard port: each answer is the page that says so, naming the URL.
  auto request = [&](int n) {
    return "GET     http://127.0.0.1:9/r" + std::to_string(n) + (protocol19 ? "\r\x04\r" : "\r");
  };
  proxy.WriteToProxy(request(0));
  for (int n = 0; n < kRequests; ++n) {
    const std::string answer = ReadToTheEndByte(proxy, protocol19);
    if (answer.empty()) return "request " + std::to_string(n) + " was not answered";
    if (n + 1 < kRequests) proxy.WriteToProxy(request(n + 1));
    if (answer.find("/r" + std::to_string(n) + "\x04") == std::string::npos) {
      return "answer " + std::to_string(n) + " is not the page for its own request";
    }
    if (n % 20 == 0) proxy.LogLines();  // keeps the log's pipe from filling
  }
  return proxy.Running() ? "" : "the proxy ended";
}

// Both protocols at once, each with a proxy of its own, while every core is busy.
TEST(BackToBackE2e, EveryRequestSentOnTheEndByteIsAnsweredUnderBothProtocols) {
  ProxyOptions options19;
  options19.protocol = "1.9";
  ProxyOptions options11;
  options11.protocol = "1.1";
  ProxyHarness proxy19(options19);
  ProxyHarness proxy11(options11);
  for (ProxyHarness* proxy : {&proxy19, &proxy11}) {
    ASSERT_TRUE(proxy->Start()) << proxy->StartError();
    ASSERT_TRUE(proxy->WaitForLogText("LINE: ")) << proxy->Stderr();
  }

  BusyCores load;
  ASSERT_GT(load.size(), 0u);
  std::string fault11;
  std::thread handheld11([&] { fault11 = RunBackToBack(proxy11, false); });
  const std::string fault19 = RunBackToBack(proxy19, true);
  handheld11.join();
  EXPECT_EQ(fault19, "") << "under 1.9";
  EXPECT_EQ(fault11, "") << "under 1.1";
}

}  // namespace
}  // namespace lumaret::e2e

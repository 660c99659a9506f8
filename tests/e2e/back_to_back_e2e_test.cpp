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
    const Frame frame = ParseHeader(header);
    const std::string payload = proxy.ReadFromProxy(static_cast<std::size_t>(frame.length));
    if (payload.size() != static_cast<std::size_t>(frame.length)) return {};
    answer += header.substr(1) + payload;
  }
}

class BackToBackE2e : public ::testing::TestWithParam<const char*> {};

TEST_P(BackToBackE2e, EveryRequestSentOnTheEndByteIsAnswered) {
  const bool protocol19 = std::string(GetParam()) == "1.9";
  ProxyOptions options;
  options.protocol = GetParam();
  ProxyHarness proxy(options);
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: ")) << proxy.Stderr();

  BusyCores load;
  ASSERT_GT(load.size(), 0u);
  // Nothing listens on the discard port: each answer is the page that says so, naming the URL.
  auto request = [&](int n) {
    return "GET     http://127.0.0.1:9/r" + std::to_string(n) + (protocol19 ? "\r\x04\r" : "\r");
  };
  proxy.WriteToProxy(request(0));
  for (int n = 0; n < kRequests; ++n) {
    SCOPED_TRACE(n);
    const std::string answer = ReadToTheEndByte(proxy, protocol19);
    ASSERT_FALSE(answer.empty()) << "request " << n << " was not answered";
    if (n + 1 < kRequests) proxy.WriteToProxy(request(n + 1));
    ASSERT_NE(answer.find("/r" + std::to_string(n) + "\x04"), std::string::npos)
        << "answer " << n << " is not the page for its own request";
    if (n % 20 == 0) proxy.LogLines();  // keeps the log's pipe from filling
  }
  EXPECT_TRUE(proxy.Running());
}

INSTANTIATE_TEST_SUITE_P(Protocols, BackToBackE2e, ::testing::Values("1.9", "1.1"),
                         [](const auto& info) {
                           return std::string(info.param) == "1.9" ? "Protocol19" : "Protocol11";
                         });

}  // namespace
}  // namespace lumaret::e2e

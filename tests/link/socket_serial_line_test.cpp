// The listening line's half-close, with a plain socket of 127.0.0.1 as the handheld: a peer that
// shuts down only its sending side still gets the answer to what it sent, and goes once the line
// listens again.
#include "link/socket_serial_line.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/event_loop.h"

namespace lumaret {
namespace {

class HalfCloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(m_line.Open("127.0.0.1", 0).ok());
    m_line.SetReportHandler([this](const std::string& report) { m_reports.push_back(report); });
  }
  void TearDown() override {
    for (const int peer : m_peers) ::close(peer);
    m_line.Close();
  }
  // A handheld connects; the line has it once it says so.
  int Connect() {
    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_peers.push_back(peer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_line.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(Reported("LINE: handheld connected from 127.0.0.1:"));
    return peer;
  }
  bool Reported(const std::string& start) {
    return PumpUntil([&] {
      return std::any_of(m_reports.begin(), m_reports.end(),
                         [&](const std::string& r) { return r.starts_with(start); });
    });
  }
  // What the peer reads until the line closes the connection (or the patience runs out).
  static std::string ReadToEnd(int peer) {
    std::string read;
    char chunk[256];
    pollfd ready{peer, POLLIN, 0};
    while (::poll(&ready, 1, static_cast<int>(kTestPatience.count())) > 0) {
      const ssize_t n = ::read(peer, chunk, sizeof chunk);
      if (n <= 0) break;
      read.append(chunk, static_cast<std::size_t>(n));
    }
    return read;
  }

  ListenSerialLine m_line;
  std::vector<std::string> m_reports;
  std::vector<int> m_peers;
};

TEST_F(HalfCloseTest, APeerThatHalfClosesIsAnsweredAndGoesWhenTheLineListensAgain) {
  const int peer = Connect();
  // A request is being served (the notification is off) when the peer's input ends.
  const std::string request = "GET     x\r";
  ASSERT_EQ(::write(peer, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  ASSERT_EQ(::shutdown(peer, SHUT_WR), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_line.BytesWaiting() == std::int64_t(request.size()); }));
  PumpFor(std::chrono::milliseconds(200));  // the end of its input is seen too
  EXPECT_FALSE(m_line.PeerLeft());
  std::string taken;
  while (taken.size() < request.size()) {
    const std::optional<char> c = m_line.ReadByte();
    ASSERT_TRUE(c.has_value());
    taken += *c;
  }
  EXPECT_EQ(taken, request);
  m_line.Write("the answer");
  EXPECT_TRUE(m_line.WaitUntilSent(kTestPatience));
  EXPECT_EQ(m_reports.size(), 1u);  // only its coming

  // Its bytes are used up: listening again lets it go, and the next handheld is served.
  m_line.SetNotification(true);
  EXPECT_EQ(ReadToEnd(peer), "the answer");
  EXPECT_TRUE(Reported("LINE: the handheld closed the connection; waiting for the next on "));
  m_reports.clear();
  Connect();
}

// While the line listens, a peer that half-closes with nothing sent goes at once.
TEST_F(HalfCloseTest, APeerThatHalfClosesWithNothingSentGoesAtOnceWhileTheLineListens) {
  m_line.SetNotification(true);
  const int peer = Connect();
  ASSERT_EQ(::shutdown(peer, SHUT_WR), 0);
  EXPECT_TRUE(Reported("LINE: the handheld closed the connection; waiting for the next on "));
  EXPECT_EQ(ReadToEnd(peer), "");
}

}  // namespace
}  // namespace lumaret

// Delivery over a real TCP line, with a plain socket of 127.0.0.1 as the handheld: one that stops
// reading is given up after the send limit with the same log line as a line that does not drain,
// and let go so that the next handheld is served; and one that reads slowly through a small receive
// buffer still gets every byte in order.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "link/event_loop.h"
#include "link/fake_clock.h"
#include "link/fake_serial_line.h"
#include "link/socket_serial_line.h"
#include "pipeline/send_doc.h"
#include "support/fake_log.h"
#include "support/fake_runner.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/no_operator.h"

namespace lumaret {
namespace {

using support::FakeLog;
using support::FakeRunner;
using support::HttpResponse;

using support::NoOperator;

// A page of kMaxTextDocument characters whose order shows: the converter keeps it as it is.
std::string OrderedPage() {
  std::string page;
  for (int i = 0; page.size() < 10240; ++i) page += static_cast<char>('a' + i % 26);
  return page;
}

// Serves one request over line and returns the operator's log.
std::vector<std::string> Serve(SerialLine& line, std::chrono::milliseconds sendLimit,
                               const std::string& page) {
  support::TempFolder work;
  FakeLog log;
  FakeClock clock;
  NoOperator prompt;
  FakeRunner runner;
  runner.responses = {HttpResponse("text/html", page)};
  Framer framer(line, log, true);
  UrlResolver resolver(DefaultShortcutHosts(), prompt);
  PipelineSettings settings;
  settings.fetch.DownloaderPath = FakeRunner::kDownloader;
  settings.fetch.WorkFolder = work.Prefix();
  settings.fetch.Protocol19 = true;
  settings.picture.ConverterPath = FakeRunner::kConverter;
  settings.picture.WorkFolder = work.Prefix();
  settings.sendLimit = sendLimit;
  Pipeline pipeline(framer, line, log, resolver, runner, clock, settings);
  std::int16_t parPos = 1;
  line.SetNotification(false);  // as the intake does while it serves
  pipeline.SendDoc("REQUEST http://host/page.html", parPos);
  return log.lines;
}

// What the handheld at peer reads, piece bytes at a time with pause after each, until the end
// byte that follows the last whole frame (a frame's own header may end in a byte 4), an end or
// an error of the socket, or kTestPatience without a byte.
std::string ReadAnswer(int peer, std::size_t piece, std::chrono::milliseconds pause) {
  std::string received;
  std::string chunk(piece, '\0');
  pollfd ready{peer, POLLIN, 0};
  while (!support::ParseFrames(received).ended) {
    if (::poll(&ready, 1, static_cast<int>(kTestPatience.count())) <= 0) break;
    const ssize_t got = ::read(peer, chunk.data(), chunk.size());
    if (got <= 0) break;
    received.append(chunk.data(), static_cast<std::size_t>(got));
    std::this_thread::sleep_for(pause);
  }
  return received;
}

std::string StoppedLine(const std::vector<std::string>& log) {
  const auto it = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.starts_with("ERROR: delivery stopped");
  });
  return it == log.end() ? std::string() : *it;
}

class DeliveryOverSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    m_line.SetReportHandler([this](const std::string& report) { m_reports.push_back(report); });
    ASSERT_TRUE(m_line.Open("127.0.0.1", 0));
  }
  void TearDown() override {
    if (m_peer >= 0) ::close(m_peer);
  }

  // Connects the handheld with a receive buffer of about receiveBuffer bytes.
  void Connect(int receiveBuffer) {
    m_peer = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(m_peer, 0);
    ASSERT_EQ(::setsockopt(m_peer, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_line.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(m_peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(PumpUntil([this] {
      return std::any_of(m_reports.begin(), m_reports.end(), [](const std::string& r) {
        return r.starts_with("LINE: handheld connected");
      });
    }));
  }

  ListenSerialLine m_line;
  std::vector<std::string> m_reports;
  int m_peer = -1;
};

TEST_F(DeliveryOverSocketTest, APeerThatStopsReadingIsGivenUpAsALineThatDoesNotDrain) {
  FakeSerialLine stuck;
  stuck.sendSucceeds = false;
  const std::string expected = StoppedLine(Serve(stuck, std::chrono::milliseconds(200), "x"));
  ASSERT_FALSE(expected.empty());

  Connect(1024);
  const std::vector<std::string> log = Serve(m_line, std::chrono::milliseconds(200), OrderedPage());
  EXPECT_EQ(StoppedLine(log), expected);
  EXPECT_TRUE(m_line.Health());

  // It is let go, though it keeps its side open, and the next handheld is served.
  const std::string where = "127.0.0.1:" + std::to_string(m_line.Port());
  ASSERT_TRUE(PumpUntil([this] { return m_reports.size() > 1; }));
  EXPECT_TRUE(m_reports.back().starts_with("LINE: let the handheld at 127.0.0.1:"));
  EXPECT_TRUE(m_reports.back().ends_with(
      " go: it read nothing for 0.2 s; waiting for the next on " + where))
      << m_reports.back();
  EXPECT_TRUE(m_line.PeerLeft());
  const int stuckPeer = m_peer;
  m_reports.clear();
  m_line.SetNotification(true);  // as the intake does after the request
  Connect(1024);
  ::close(stuckPeer);
  std::string received;
  std::thread handheld(
      [this, &received] { received = ReadAnswer(m_peer, 4096, std::chrono::milliseconds(0)); });
  EXPECT_EQ(StoppedLine(Serve(m_line, kTestPatience, "next")), "");
  handheld.join();
  EXPECT_EQ(support::DataOf(support::ParseFrames(received).frames), "next");
}

TEST_F(DeliveryOverSocketTest, APeerThatReadsSlowlyGetsEveryByteInOrder) {
  Connect(1024);
  std::string received;
  // Small reads with a pause between them keep the window nearly shut all along.
  std::thread handheld(
      [this, &received] { received = ReadAnswer(m_peer, 128, std::chrono::milliseconds(1)); });
  const std::vector<std::string> log = Serve(m_line, kTestPatience, OrderedPage());
  handheld.join();

  EXPECT_EQ(StoppedLine(log), "");
  const support::ParsedAnswer answer = support::ParseFrames(received);
  EXPECT_TRUE(answer.ended) << answer.rest.size();
  EXPECT_EQ(support::DataOf(answer.frames), OrderedPage());
}

}  // namespace
}  // namespace lumaret

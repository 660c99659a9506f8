// The log's output over a pipe whose reader stops: what a stall costs, what is dropped and told,
// and that a line is never cut between readers.
#include "app/log_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace lumaret {
namespace {

using Clock = std::chrono::steady_clock;

class LogOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(m_ends, O_CLOEXEC), 0);
    // A known room, whatever the system's default.
    ASSERT_GE(::fcntl(m_ends[1], F_SETPIPE_SZ, kRoom), kRoom);
    ASSERT_EQ(::fcntl(m_ends[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    for (const int end : m_ends)
      if (end >= 0) ::close(end);
  }
  // Fills the pipe to the last byte; the write end stays blocking, as standard output is.
  void Fill() {
    ASSERT_EQ(::fcntl(m_ends[1], F_SETFL, O_NONBLOCK), 0);
    const std::string page(4096, 'f');
    while (::write(m_ends[1], page.data(), page.size()) > 0) {}
    while (::write(m_ends[1], "f", 1) > 0) {}
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_EQ(::fcntl(m_ends[1], F_SETFL, 0), 0);
  }
  // All the reader can take now.
  std::string Drain() {
    std::string read;
    char chunk[4096];
    for (ssize_t n; (n = ::read(m_ends[0], chunk, sizeof chunk)) > 0;)
      read.append(chunk, static_cast<std::size_t>(n));
    return read;
  }

  static constexpr int kRoom = 64 * 1024;
  int m_ends[2] = {-1, -1};
};

// The first line a full pipe does not take costs the stall limit; the lines after it cost
// nothing; once the reader takes bytes again the count is told and lines flow.
TEST_F(LogOutputTest, AStalledReaderCostsOneStallThenNothingAndTheDroppedAreCounted) {
  LogOutput output(m_ends[1]);
  Fill();
  auto start = Clock::now();
  EXPECT_TRUE(output.Write("one\n").ok());
  // Waited for (the wait is cut to whole milliseconds, so a little short of the limit).
  EXPECT_GE(Clock::now() - start, kLogStallLimit / 2);
  start = Clock::now();
  EXPECT_TRUE(output.Write("two\n").ok());
  EXPECT_TRUE(output.Write("three\n").ok());
  EXPECT_LT(Clock::now() - start, kLogStallLimit / 2);
  std::size_t dropped = 0;
  EXPECT_FALSE(output.TakeDropped(dropped));  // the pipe is still full

  EXPECT_EQ(Drain().find_first_not_of('f'), std::string::npos);
  EXPECT_TRUE(output.TakeDropped(dropped));
  EXPECT_EQ(dropped, 3u);
  EXPECT_FALSE(output.TakeDropped(dropped));
  EXPECT_TRUE(output.Write("four\n").ok());
  EXPECT_EQ(Drain(), "four\n");
}

// A line longer than the pipe holds is begun, so it is finished before the next line: the one
// written while its rest waits is dropped, and the reader gets the long line whole.
TEST_F(LogOutputTest, ALineBegunIsFinishedBeforeTheNextOne) {
  LogOutput output(m_ends[1]);
  const std::string longLine = std::string(kRoom + 4000, 'x') + "\n";
  EXPECT_TRUE(output.Write(longLine).ok());
  EXPECT_TRUE(output.Write("dropped\n").ok());
  std::string read = Drain();
  EXPECT_LT(read.size(), longLine.size());
  std::size_t dropped = 0;
  EXPECT_FALSE(output.TakeDropped(dropped));  // the rest of the long line is not out yet
  EXPECT_TRUE(output.Write("next\n").ok());
  read += Drain();
  EXPECT_EQ(read, longLine + "next\n");
  EXPECT_TRUE(output.TakeDropped(dropped));
  EXPECT_EQ(dropped, 1u);
}

// A reader that went away is an error with the system's reason, not a stall.
TEST_F(LogOutputTest, AReaderThatWentAwayIsAnErrorWithTheSystemsReason) {
  // As the proxy does: the write itself must tell.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  ::close(m_ends[0]);
  m_ends[0] = -1;
  LogOutput output(m_ends[1]);
  const auto start = Clock::now();
  const Status written = output.Write("gone\n");
  EXPECT_LT(Clock::now() - start, kLogStallLimit / 2);
  std::signal(SIGPIPE, previous);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), std::strerror(EPIPE));
}

}  // namespace
}  // namespace lumaret

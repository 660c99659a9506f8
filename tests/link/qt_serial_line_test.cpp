// QtSerialLine and PtySerialLine on real pseudo-terminals. In device mode a QtSerialLine opens
// the other side of a pair whose master the test holds, as it would a USB adapter; in
// pseudo-terminal mode a PtySerialLine owns the pair and the test opens its far side, as an
// emulator would.
#include <sys/file.h>
#include <sys/stat.h>

#include "link/pty_serial_line.h"
#include "link/qt_serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/event_loop.h"
#include "link/line_locks.h"
#include "support/files.h"

namespace lumaret {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = kTestPatience;
QCoreApplication& App() { return TestApp(); }

std::string AllByteValues() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

// The test's end of the cable: a raw descriptor.
class FarEnd {
 public:
  explicit FarEnd(int fd) : m_fd(fd) {}
  ~FarEnd() { Close(); }
  int Fd() const { return m_fd; }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  void Write(std::string_view bytes) {
    ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Read(std::size_t count) {
    std::string got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < std::chrono::milliseconds(kPatience).count()) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
      char chunk[512];
      const ssize_t n = ::read(m_fd, chunk, std::min(sizeof chunk, count - got.size()));
      if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int m_fd;
};

void MakeRaw(int fd) {
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
}

enum class Mode { kDevice, kPseudoTerminalOwner };

void PrintTo(Mode mode, std::ostream* os) {
  *os << (mode == Mode::kDevice ? "device" : "pseudo-terminal owner");
}

std::unique_ptr<FarEnd> OpenFarSide(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  MakeRaw(fd);
  return std::make_unique<FarEnd>(fd);
}

// Opens a QtSerialLine on a pair made here and returns the test's end.
std::unique_ptr<FarEnd> Connect(QtSerialLine& line) {
  {
    // Lock files in /run/lock are shared by every process on the machine: when another one
    // (another test run, a proxy still ending) holds the lock of this pseudo-terminal's name,
    // keep that pair and take the next one.
    std::vector<int> skipped;
    std::unique_ptr<FarEnd> far;
    for (int attempt = 0; attempt < 5 && !far; ++attempt) {
      int master = -1;
      int slave = -1;
      char name[256] = {};
      if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) break;
      MakeRaw(slave);
      const Status opened = line.Open(name, TestLockFolder());
      ::close(slave);
      if (opened.ok()) {
        far = std::make_unique<FarEnd>(master);
      } else if (opened.error().find("in use") != std::string::npos && attempt < 4) {
        skipped.push_back(master);
      } else {
        ADD_FAILURE() << opened.error();
        ::close(master);
        break;
      }
    }
    for (int fd : skipped) ::close(fd);
    return far;
  }
}

class QtSerialLineTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    App();
    if (GetParam() == Mode::kDevice) {
      auto serial = std::make_unique<QtSerialLine>();
      far = Connect(*serial);
      owned = std::move(serial);
    } else {
      auto pty = std::make_unique<PtySerialLine>();
      const Status opened = pty->Open(TestLockFolder());
      ASSERT_TRUE(opened.ok()) << opened.error();
      far = OpenFarSide(pty->FarSidePath());
      owned = std::move(pty);
    }
    ASSERT_NE(far, nullptr);
    line = owned.get();
    line->SetDataArrivedHandler([this] { ++handlerRuns; });
    line->SetFailureHandler([this](const std::string& why) {
      ++failures;
      failureReason = why;
    });
  }

  std::string ReadFromLine(std::size_t count) {
    std::string got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < std::chrono::milliseconds(kPatience).count()) {
      if (auto c = line->ReadByte()) {
        got += *c;
      } else {
        line->WaitForBytes(100ms);
      }
    }
    return got;
  }

  std::unique_ptr<EventLoopLine> owned;
  EventLoopLine* line = nullptr;
  std::unique_ptr<FarEnd> far;
  int handlerRuns = 0;
  int failures = 0;
  std::string failureReason;
};

TEST_P(QtSerialLineTest, EveryByteValuePassesUnchangedBothWays) {
  const std::string bytes = AllByteValues() + "\r\n\r\x04\x03";
  line->Write(bytes);
  EXPECT_TRUE(line->WaitUntilSent(kPatience));
  EXPECT_EQ(far->Read(bytes.size()), bytes);

  far->Write(bytes);
  EXPECT_EQ(ReadFromLine(bytes.size()), bytes);
  EXPECT_TRUE(line->Health().ok());
}

TEST_P(QtSerialLineTest, WaitUntilSentWithNothingPendingReturnsAtOnce) {
  // Were it to sit out its limit, the test would time out instead.
  EXPECT_TRUE(line->WaitUntilSent(std::chrono::hours(1)));
}

TEST_P(QtSerialLineTest, DiscardInputEmptiesTheQueue) {
  far->Write("stale bytes");
  ASSERT_TRUE(PumpUntil([&] { return line->WaitForBytes(10ms); }));
  line->DiscardInput();
  EXPECT_EQ(line->BytesWaiting(), 0);
  EXPECT_EQ(line->ReadByte(), std::nullopt);
  far->Write("new");
  EXPECT_EQ(ReadFromLine(3), "new");
}

TEST_P(QtSerialLineTest, HandlerRunsOnlyWhileTheNotificationIsOn) {
  line->SetNotification(false);
  far->Write("a");
  ASSERT_TRUE(PumpUntil([&] { return line->BytesWaiting() > 0; }));
  PumpFor(100ms);
  EXPECT_EQ(handlerRuns, 0);

  line->SetNotification(true);  // the byte already waiting is reported now
  ASSERT_TRUE(PumpUntil([&] { return handlerRuns > 0; }));
  EXPECT_EQ(handlerRuns, 1);
}

TEST_P(QtSerialLineTest, HandlerIsNeverReentered) {
  int depth = 0;
  int deepest = 0;
  line->SetDataArrivedHandler([&] {
    ++handlerRuns;
    deepest = std::max(deepest, ++depth);
    if (handlerRuns == 1) {
      // Even with the notification left on, bytes arriving inside the handler and the port's
      // own readyRead inside WaitForBytes must not start it again from within.
      EXPECT_EQ(ReadFromLine(1), "x");
      far->Write("more");
      EXPECT_EQ(ReadFromLine(4), "more");
      PumpFor(50ms);
    }
    line->DiscardInput();
    --depth;
  });
  far->Write("x");
  ASSERT_TRUE(PumpUntil([&] { return handlerRuns >= 1 && depth == 0; }));
  EXPECT_EQ(deepest, 1);
}

TEST_P(QtSerialLineTest, FarSideClosing) {
  far->Close();
  if (GetParam() == Mode::kPseudoTerminalOwner) {
    // The proxy owns the line: an emulator may go and come back.
    PumpFor(300ms);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(line->IsOpen());
    far = std::make_unique<FarEnd>(::open(static_cast<PtySerialLine*>(line)->FarSidePath().c_str(),
                                          O_RDWR | O_NOCTTY | O_CLOEXEC));
    far->Write("again\r");
    ASSERT_TRUE(PumpUntil([&] { return handlerRuns > 0; }));
    EXPECT_EQ(ReadFromLine(6), "again\r");
    return;
  }
  ASSERT_TRUE(PumpUntil([&] { return failures > 0; }));
  PumpFor(300ms);  // no storm of reports after the first
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(line->IsOpen());
  ASSERT_FALSE(line->Health().ok());
  EXPECT_NE(line->Health().error().find(line->Device()), std::string::npos);
  EXPECT_EQ(failureReason, line->Health().error());
  EXPECT_FALSE(line->WaitForBytes(10s));  // at once: the line is closed
  EXPECT_EQ(line->ReadByte(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Modes, QtSerialLineTest,
                         ::testing::Values(Mode::kDevice, Mode::kPseudoTerminalOwner),
                         [](const auto& info) {
                           return info.param == Mode::kDevice ? "Device" : "PseudoTerminalOwner";
                         });

TEST(QtSerialLineOpenTest, FailureNamesTheDeviceAndTheReason) {
  App();
  QtSerialLine line;
  const Status opened = line.Open("/dev/lumaret-no-such-port", TestLockFolder());
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("/dev/lumaret-no-such-port"), std::string::npos) << opened.error();
  EXPECT_GT(opened.error().size(),
            std::string("cannot open serial port /dev/lumaret-no-such-port: ").size())
      << opened.error();
  EXPECT_FALSE(line.IsOpen());
}

TEST(QtSerialLineOpenTest, APortInUseIsRefusedWithTheReason) {
  App();
  QtSerialLine first;
  auto far = Connect(first);
  ASSERT_NE(far, nullptr);
  QtSerialLine second;
  const Status opened = second.Open(first.Device(), TestLockFolder());
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "cannot open serial port " + first.Device() +
                                ": it is in use by process " + std::to_string(::getpid()) +
                                " (qt_serial_line_test)");
  EXPECT_TRUE(first.IsOpen());
}

TEST(PtySerialLineTest, NoSecondProxyOpensTheFarSide) {
  App();
  PtySerialLine first;
  ASSERT_TRUE(first.Open(TestLockFolder()).ok());
  QtSerialLine second;
  const Status opened = second.Open(first.FarSidePath(), TestLockFolder());
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("in use by process " + std::to_string(::getpid())),
            std::string::npos)
      << opened.error();
  // An emulator is not held back, and locks the far side as it would a port.
  auto far = OpenFarSide(first.FarSidePath());
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(::flock(far->Fd(), LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
  far->Write("ok");
  ASSERT_TRUE(PumpUntil([&] { return first.BytesWaiting() == 2; }));
}

std::string LinkTarget(const std::string& link) {
  char target[4096] = {};
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

TEST(PtySerialLineTest, KeepsAStableLinkToTheFarSide) {
  App();
  support::TempFolder dir;
  const std::string link = dir.Path("handheld").string();
  // A proxy killed while it kept the link leaves it; its pseudo-terminal may be another line's
  // by now, which keeps no link there.
  PtySerialLine other;
  ASSERT_TRUE(other.Open(TestLockFolder()).ok());
  for (const std::string before : {"nothing", "a stale link", "a link to another line"}) {
    SCOPED_TRACE(before);
    if (before == "a stale link") {
      ASSERT_EQ(::symlink("/dev/pts/lumaret-gone", link.c_str()), 0);
    } else if (before == "a link to another line") {
      ASSERT_EQ(::symlink(other.FarSidePath().c_str(), link.c_str()), 0);
    }
    PtySerialLine line;
    const Status opened = line.Open(TestLockFolder(), link);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(LinkTarget(link), line.FarSidePath());
    EXPECT_EQ(line.AttachPath(), link);
    EXPECT_EQ(line.AttachHint(),
              "LINE: attach the handheld to " + link + " (a link to " + line.FarSidePath() + ")");

    // A second line is kept off the link while this one holds it.
    PtySerialLine second;
    const Status refused = second.Open(TestLockFolder(), link);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("in use by process"), std::string::npos) << refused.error();
    EXPECT_EQ(LinkTarget(link), line.FarSidePath());

    auto far = OpenFarSide(link);
    ASSERT_NE(far, nullptr);
    line.Write("through the link");
    EXPECT_EQ(far->Read(16), "through the link");
    line.Close();
    struct stat info {};
    EXPECT_NE(::lstat(link.c_str(), &info), 0) << "the link outlived the line";
  }
}

TEST(PtySerialLineTest, RefusesToReplaceAPathThatIsNoLink) {
  App();
  support::TempFolder dir;
  const std::string path = dir.Path("notes.txt").string();
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("keep me", f);
    std::fclose(f);
  }
  PtySerialLine line;
  const Status opened = line.Open(TestLockFolder(), path);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find(path + " exists and is not a symbolic link"), std::string::npos)
      << opened.error();
  EXPECT_FALSE(line.IsOpen());
  char kept[16] = {};
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(kept, std::fread(kept, 1, sizeof kept, f)), "keep me");
  std::fclose(f);
}

TEST(PtySerialLineTest, AHandheldThatClosesLeavesNothingForTheNextOne) {
  App();
  PtySerialLine line;
  ASSERT_TRUE(line.Open(TestLockFolder()).ok());
  std::vector<std::string> reports;
  line.SetReportHandler([&](const std::string& report) { reports.push_back(report); });
  auto far = OpenFarSide(line.FarSidePath());
  ASSERT_NE(far, nullptr);
  far->Write("GET http://old-fragme");
  ASSERT_TRUE(PumpUntil([&] { return line.BytesWaiting() > 0; }));
  line.SetNotification(false);  // a request is being taken
  EXPECT_EQ(line.ReadByte(), 'G');
  line.Write("the rest of the old answer");  // the handheld does not read it
  far->Close();
  ASSERT_TRUE(PumpUntil([&] { return line.PeerLeft(); }));
  EXPECT_EQ(line.BytesWaiting(), 0);
  EXPECT_FALSE(line.WaitUntilSent(10s));  // at once: nobody to send to
  line.Write("written after it left");
  ASSERT_TRUE(PumpUntil([&] { return reports.size() == 1; }));
  EXPECT_EQ(reports[0], "LINE: the handheld closed " + line.FarSidePath());

  far = OpenFarSide(line.FarSidePath());
  ASSERT_NE(far, nullptr);
  far->Write("GET new\r");
  line.SetNotification(true);  // the intake has given the old request up
  EXPECT_FALSE(line.PeerLeft());
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    while (auto c = line.ReadByte()) got += *c;
    return got.size() >= 8;
  }));
  EXPECT_EQ(got, "GET new\r");
  line.Write("new answer");
  EXPECT_EQ(far->Read(10), "new answer");
}

TEST(QtSerialLineOpenTest, FarSideClosingInsideAWaitIsSeenAtOnce) {
  App();
  QtSerialLine line;
  auto far = Connect(line);
  int failures = 0;
  line.SetFailureHandler([&](const std::string&) { ++failures; });
  far->Close();
  // One wait, with a slice far longer than the hang-up takes to show: it ends at the hang-up,
  // not at the end of the slice.
  QElapsedTimer clock;
  clock.start();
  line.WaitForBytes(kPatience);
  EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(kPatience).count() / 2);
  EXPECT_FALSE(line.Health().ok());
  ASSERT_TRUE(PumpUntil([&] { return failures > 0; }));
  PumpFor(200ms);
  EXPECT_EQ(failures, 1);
}

TEST(QtSerialLineOpenTest, ADeviceReachedThroughALinkIsWaitedForAndOpenedWhereTheLinkNowLeads) {
  App();
  support::TempFolder dir;
  // Qt's lock file is named after the link's own name, which is this test's alone.
  const std::string link = dir.Path(dir.Path().filename().string() + "-line").string();
  auto pair = [] {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    MakeRaw(slave);
    ::close(slave);  // opened again by the line
    return std::make_pair(std::make_unique<FarEnd>(master), std::string(name));
  };
  auto [far, name] = pair();
  ASSERT_EQ(::symlink(name.c_str(), link.c_str()), 0);
  QtSerialLine line;
  ASSERT_TRUE(line.Open(link, TestLockFolder()).ok());
  int failures = 0;
  int backs = 0;
  std::vector<std::string> reports;
  line.SetFailureHandler([&](const std::string&) { ++failures; });
  line.SetBackHandler([&] { ++backs; });
  line.SetReportHandler([&](const std::string& report) { reports.push_back(report); });

  far->Close();
  // The link goes with its terminal, as an adapter's does: the terminal's number may be another
  // test's at once.
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports, std::vector<std::string>{"LINE: " + link + " is gone; waiting for it"});
  EXPECT_FALSE(line.IsOpen());
  EXPECT_FALSE(line.Health().ok());
  PumpFor(1500ms);  // tried again, and found nothing there
  EXPECT_EQ(reports.size(), 1u);

  auto [next, nextName] = pair();
  ASSERT_EQ(::symlink(nextName.c_str(), link.c_str()), 0);
  ASSERT_TRUE(PumpUntil([&] { return backs > 0; }));
  EXPECT_EQ(reports.back(), "LINE: " + link + " is back");
  EXPECT_TRUE(line.Health().ok());
  next->Write("x");
  ASSERT_TRUE(line.WaitForBytes(kPatience));
  EXPECT_EQ(line.ReadByte(), 'x');
  line.Write("y");
  EXPECT_EQ(next->Read(1), "y");
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace lumaret

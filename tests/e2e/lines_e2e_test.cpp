// The real binary over each kind of line an emulator offers: a pseudo-terminal with a stable
// link (`pty:PATH`), a serial server's TCP port (`tcp:`) and one handheld at a time on a TCP
// port of our own (`listen:`), with the real wget against a local HTTP server. Sockets are on
// 127.0.0.1 only; the ports are chosen by the system.
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "e2e/proxy_harness.h"
#include "fetch/local_http_server.h"
#include "support/files.h"

namespace lumaret::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kPage[] = "<html><body><p>Hello <b>world</b></p></body></html>";
constexpr char kConvertedPage[] = "<p>Hello<b>world</b>";

std::string Document(const std::vector<Frame>& frames) {
  std::string document;
  for (const Frame& f : frames) {
    if (f.type == 2) document += f.payload;
  }
  return document;
}

enum class Kind { kPtyLink, kTcp, kListen };

class LinesE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pages.Valid());
    const std::filesystem::path pages = m_pages.Path().string();
    std::ofstream(pages / "page.html", std::ios::binary) << kPage;
    std::ofstream(pages / "long.html", std::ios::binary) << std::string(10240, 'a');
    m_server = std::make_unique<testing::LocalHttpServer>(pages, pages / "requests.log");
    ASSERT_NE(m_server->port(), 0) << m_server->error();
  }

  static ProxyOptions WithDevice(const std::string& device, const std::string& protocol = "1.9") {
    ProxyOptions options;
    options.protocol = protocol;
    options.passDevice = false;
    options.extraArguments = {"--device", device};
    return options;
  }

  std::string Request(const std::string& path, bool protocol19) {
    return "GET URL " + m_server->Url(path) + (protocol19 ? "\r\x04\r" : "\r");
  }

  support::TempFolder m_pages;
  std::unique_ptr<testing::LocalHttpServer> m_server;
};

TEST_F(LinesE2e, ServesAPageOverEachKindOfLineUnderBothProtocols) {
  for (const Kind kind : {Kind::kPtyLink, Kind::kTcp, Kind::kListen}) {
    for (const bool protocol19 : {true, false}) {
      SCOPED_TRACE(std::string(kind == Kind::kPtyLink ? "pty:PATH"
                               : kind == Kind::kTcp   ? "tcp:"
                                                      : "listen:") +
                   (protocol19 ? " 1.9" : " 1.1"));
      support::TempFolder dir;
      const std::string link = dir.Path("handheld").string();
      ProxyHarness proxy;
      std::uint16_t serverPort = 0;
      if (kind == Kind::kTcp) {
        serverPort = proxy.ListenForProxy();
        ASSERT_NE(serverPort, 0);
      }
      const std::string device = kind == Kind::kPtyLink ? "pty:" + link
                                 : kind == Kind::kTcp
                                     ? "tcp:127.0.0.1:" + std::to_string(serverPort)
                                     : "listen:0";
      proxy.Options() = WithDevice(device, protocol19 ? "1.9" : "1.1");
      ASSERT_TRUE(proxy.Start()) << proxy.StartError();
      switch (kind) {
        case Kind::kPtyLink:
          ASSERT_TRUE(
              proxy.WaitForLogText("LINE: attach the handheld to " + link + " (a link to /dev/"))
              << proxy.Stdout() << proxy.Stderr();
          ASSERT_TRUE(proxy.AttachLine(link));
          break;
        case Kind::kTcp:
          ASSERT_TRUE(proxy.AcceptProxy()) << proxy.Stdout() << proxy.Stderr();
          ASSERT_TRUE(proxy.WaitForLogText("LINE: connected to the serial server at 127.0.0.1:"));
          break;
        case Kind::kListen: {
          const auto line = proxy.WaitForLogText("LINE: waiting for the handheld on 127.0.0.1:");
          ASSERT_TRUE(line) << proxy.Stdout() << proxy.Stderr();
          ASSERT_TRUE(proxy.ConnectLine(PortAtEnd(*line)));
          ASSERT_TRUE(proxy.WaitForLogText("LINE: handheld connected from 127.0.0.1:"));
          break;
        }
      }
      ASSERT_TRUE(proxy.WaitUntilListening());
      proxy.WriteToProxy(Request("/page.html", protocol19));
      if (protocol19) {
        const ProxyHarness::Answer answer = proxy.ReadAnswer();
        ASSERT_TRUE(answer.ended) << proxy.Stdout();
        EXPECT_EQ(Document(answer.frames), kConvertedPage);
      } else {
        EXPECT_EQ(proxy.ReadUntilQuiet(std::chrono::milliseconds(2500)),
                  std::string(kConvertedPage) + "\x04");
      }
    }
  }
}

// Connects a second handheld with a socket of its own; true when the proxy shut it out.
bool SecondHandheldIsShutOut(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool shut = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    shut = ::poll(&p, 1, static_cast<int>(kEventTimeout.count())) > 0 && ::read(fd, &byte, 1) <= 0;
  }
  ::close(fd);
  return shut;
}

TEST_F(LinesE2e, ListenerTakesOneHandheldAtATimeAndTheNextAfterOneLeavesMidAnswer) {
  ProxyHarness proxy(WithDevice("listen:0"));
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  const auto waiting = proxy.WaitForLogText("LINE: waiting for the handheld on 127.0.0.1:");
  ASSERT_TRUE(waiting) << proxy.Stdout() << proxy.Stderr();
  const std::uint16_t port = PortAtEnd(*waiting);
  ASSERT_TRUE(proxy.ConnectLine(port));
  ASSERT_TRUE(proxy.WaitForLogText("LINE: handheld connected from 127.0.0.1:"));

  EXPECT_TRUE(SecondHandheldIsShutOut(port));
  EXPECT_TRUE(proxy.WaitForLogText("LINE: refused a connection from 127.0.0.1:"));

  // The first handheld goes after the first piece of twenty.
  ASSERT_TRUE(proxy.WaitUntilListening());
  proxy.WriteToProxy(Request("/long.html", true));
  for (std::optional<Frame> frame; (frame = proxy.ReadFrame()) && frame->type != 2;) {
  }
  proxy.CloseLine();
  EXPECT_TRUE(
      proxy.WaitForLogText("LINE: the handheld closed the connection; waiting for the next"));
  EXPECT_TRUE(proxy.WaitForLogText("ERROR: delivery stopped"));

  ASSERT_TRUE(proxy.WaitUntilListening());
  ASSERT_TRUE(proxy.ConnectLine(port));
  proxy.WriteToProxy(Request("/page.html", true));
  const ProxyHarness::Answer answer = proxy.ReadAnswer();
  ASSERT_TRUE(answer.ended) << proxy.Stdout();
  EXPECT_EQ(Document(answer.frames), kConvertedPage);
  EXPECT_TRUE(proxy.Running());
}

// A peer that half-closes after a whole request still reads: it gets the whole answer and its
// end byte, and only then is it gone, the line waiting for (or connecting to) the next. One that
// half-closes within a request is abandoned, as one that left.
TEST_F(LinesE2e, HalfClosedPeerGetsTheAnswerToAWholeRequest) {
  for (const Kind kind : {Kind::kTcp, Kind::kListen}) {
    for (const bool protocol19 : {true, false}) {
      SCOPED_TRACE(std::string(kind == Kind::kTcp ? "tcp:" : "listen:") +
                   (protocol19 ? " 1.9" : " 1.1"));
      ProxyHarness proxy;
      const std::uint16_t serverPort = kind == Kind::kTcp ? proxy.ListenForProxy() : 0;
      proxy.Options() = WithDevice(
          kind == Kind::kTcp ? "tcp:127.0.0.1:" + std::to_string(serverPort) : "listen:0",
          protocol19 ? "1.9" : "1.1");
      ASSERT_TRUE(proxy.Start()) << proxy.StartError();
      std::uint16_t listenPort = 0;
      if (kind == Kind::kListen) {
        const auto line = proxy.WaitForLogText("LINE: waiting for the handheld on 127.0.0.1:");
        ASSERT_TRUE(line) << proxy.Stdout() << proxy.Stderr();
        listenPort = PortAtEnd(*line);
      }
      const auto attach = [&] {
        return (kind == Kind::kTcp ? proxy.AcceptProxy() : proxy.ConnectLine(listenPort)) &&
               proxy.WaitUntilListening();
      };
      const std::string gone =
          kind == Kind::kTcp ? "LINE: lost the connection to the serial server at 127.0.0.1:"
                             : "LINE: the handheld closed the connection; waiting for the next";
      const auto goneAfter = [&](std::size_t from) {
        return proxy
            .WaitForLogLine(
                [&](const std::string& line) { return line.find(gone) != std::string::npos; },
                kEventTimeout, from)
            .has_value();
      };

      ASSERT_TRUE(attach()) << proxy.Stdout();
      std::size_t from = proxy.LogLines().size();
      proxy.WriteToProxy(Request("/page.html", protocol19));
      proxy.HalfCloseLine();
      if (protocol19) {
        const ProxyHarness::Answer answer = proxy.ReadAnswer();
        ASSERT_TRUE(answer.ended) << proxy.Stdout();
        EXPECT_EQ(Document(answer.frames), kConvertedPage);
      } else {
        EXPECT_EQ(proxy.ReadBareAnswer(), std::string(kConvertedPage) + "\x04") << proxy.Stdout();
      }
      EXPECT_TRUE(goneAfter(from)) << proxy.Stdout();
      EXPECT_THAT(proxy.Stdout(), Not(HasSubstr("REQUEST ABANDONED")));

      ASSERT_TRUE(attach()) << proxy.Stdout();
      from = proxy.LogLines().size();
      proxy.WriteToProxy("GET URL " + m_server->Url("/page.html"));
      proxy.HalfCloseLine();
      EXPECT_TRUE(proxy.WaitForLogLine(
          [](const std::string& line) {
            return line.find("REQUEST ABANDONED: the handheld left the line") != std::string::npos;
          },
          kEventTimeout, from))
          << proxy.Stdout();
      EXPECT_TRUE(goneAfter(from)) << proxy.Stdout();
      EXPECT_TRUE(proxy.Running());
    }
  }
}

TEST_F(LinesE2e, TcpLineWaitsForTheServerAndAgainAfterItWent) {
  const std::uint16_t port = FreePort();
  const std::string where = "127.0.0.1:" + std::to_string(port);
  ProxyHarness proxy(WithDevice("tcp:" + where));
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: connecting to the serial server at " + where));
  ASSERT_TRUE(proxy.WaitForLogText("LINE: cannot connect to the serial server at " + where))
      << proxy.Stdout();

  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    ASSERT_EQ(proxy.ListenForProxy(port), port);
    ASSERT_TRUE(proxy.AcceptProxy()) << proxy.Stdout();
    ASSERT_TRUE(proxy.WaitUntilListening());
    proxy.WriteToProxy(Request("/page.html", true));
    const ProxyHarness::Answer answer = proxy.ReadAnswer();
    ASSERT_TRUE(answer.ended) << proxy.Stdout();
    EXPECT_EQ(Document(answer.frames), kConvertedPage);
    proxy.CloseLine();
    EXPECT_TRUE(proxy.WaitForLogText("LINE: lost the connection to the serial server at " + where));
  }
  // One line per change of state, not one per failed attempt.
  std::size_t refusals = 0;
  for (const std::string& line : proxy.LogLines())
    refusals += line.starts_with("LINE: cannot connect") ? 1 : 0;
  EXPECT_EQ(refusals, 1u) << proxy.Stdout();
}

TEST_F(LinesE2e, PtyLinkIsKeptWhileRunningAndAReopenedHandheldStartsClean) {
  support::TempFolder dir;
  const std::string link = dir.Path("handheld").string();
  ASSERT_EQ(::symlink("/dev/pts/lumaret-stale", link.c_str()), 0);
  ProxyHarness proxy(WithDevice("pty:" + link));
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: attach the handheld to " + link)) << proxy.Stderr();
  ASSERT_TRUE(proxy.AttachLine(link)) << "the stale link was not replaced";

  // The handheld goes in the middle of a request line and comes back with a new one.
  proxy.WriteToProxy("GET URL http://old-fragme");
  ASSERT_TRUE(proxy.WaitForLogLine([](const std::string& line) { return line.empty(); }));
  proxy.CloseLine();
  EXPECT_TRUE(proxy.WaitForLogText("REQUEST ABANDONED: the handheld left the line"))
      << proxy.Stdout();
  ASSERT_TRUE(proxy.WaitUntilListening());
  ASSERT_TRUE(proxy.AttachLine(link));
  proxy.WriteToProxy(Request("/page.html", true));
  const ProxyHarness::Answer answer = proxy.ReadAnswer();
  ASSERT_TRUE(answer.ended) << proxy.Stdout();
  EXPECT_EQ(Document(answer.frames), kConvertedPage);
  EXPECT_THAT(proxy.Stdout(), Not(HasSubstr("old-fragmeGET")));

  proxy.Signal(SIGTERM);
  EXPECT_EQ(proxy.WaitForExit(), 0);
  struct stat info {};
  EXPECT_NE(::lstat(link.c_str(), &info), 0) << "the link outlived the proxy";
}

TEST_F(LinesE2e, PtyLinkNeverReplacesAFile) {
  support::TempFolder dir;
  const std::string path = dir.Path("notes.txt").string();
  std::ofstream(path) << "keep me";
  ProxyHarness proxy(WithDevice("pty:" + path));
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  EXPECT_EQ(proxy.WaitForExit(), 1);
  EXPECT_THAT(proxy.Stderr(), HasSubstr(path + " exists and is not a symbolic link"));
  std::ifstream kept(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
}

TEST_F(LinesE2e, PtyLinkStartsAgainAfterTheProxyWasKilled) {
  support::TempFolder dir;
  const std::string link = dir.Path("handheld").string();
  {
    ProxyHarness killed(WithDevice("pty:" + link));
    ASSERT_TRUE(killed.Start()) << killed.StartError();
    ASSERT_TRUE(killed.WaitForLogText("LINE: attach the handheld to " + link));
    killed.Signal(SIGKILL);
    ASSERT_EQ(killed.WaitForExit(), -SIGKILL);
  }
  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0) << "a killed proxy leaves its link";
  // The next start most likely gets the same pseudo-terminal again, the link's own target.
  ProxyHarness proxy(WithDevice("pty:" + link));
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: attach the handheld to " + link)) << proxy.Stderr();
  ASSERT_TRUE(proxy.AttachLine(link));
  proxy.WriteToProxy(Request("/page.html", true));
  const ProxyHarness::Answer answer = proxy.ReadAnswer();
  ASSERT_TRUE(answer.ended) << proxy.Stdout();
  EXPECT_EQ(Document(answer.frames), kConvertedPage);

  // While it runs, a second proxy is still kept off the line, with the holder named.
  ProxyHarness second(WithDevice("pty:" + link));
  ASSERT_TRUE(second.Start()) << second.StartError();
  EXPECT_EQ(second.WaitForExit(), 1);
  EXPECT_THAT(second.Stderr(), HasSubstr(link + " is the line of another program: it points to "));
  EXPECT_THAT(second.Stderr(),
              HasSubstr("in use by process " + std::to_string(proxy.Pid()) + " (lumaret)"));
}

// A terminal program in a pseudo-terminal of the test's own, as a user runs it in a terminal
// window: what it prints is read from the master, what the user types is written to it.
class TerminalProgram {
 public:
  explicit TerminalProgram(std::vector<std::string> argv) {
    m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
    if (m_pid == 0) {
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~TerminalProgram() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0) ::close(m_master);
  }
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  bool Started() const { return m_pid > 0 && m_master >= 0; }
  // Reads what it prints until text has come; false when the timeout passes first.
  bool WaitForText(std::string_view text, milliseconds timeout = kEventTimeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (m_screen.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(m_master, chunk, sizeof chunk);
      if (n <= 0) return false;
      m_screen.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Type(std::string_view keys) {
    for (const char key : keys) {
      if (::write(m_master, &key, 1) != 1) return;
    }
  }
  const std::string& Screen() const { return m_screen; }

 private:
  pid_t m_pid = -1;
  int m_master = -1;
  std::string m_screen;
};

TEST_F(LinesE2e, TerminalProgramsAttachToAPtyLinkAsToAPortAndSeeAPage) {
  struct Program {
    std::vector<std::string> argv;  // the link is added at the end
    std::string ready;              // what it prints once it has opened and locked the line
  };
  const std::vector<Program> programs = {
      {{"tio", "-b", "9600"}, "Connected"},
      {{"picocom", "-b", "9600"}, "Terminal ready"},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.argv[0]);
    support::TempFolder dir;
    const std::string link = dir.Path("handheld").string();
    ProxyHarness proxy(WithDevice("pty:" + link, "1.1"));
    ASSERT_TRUE(proxy.Start()) << proxy.StartError();
    ASSERT_TRUE(proxy.WaitForLogText("LINE: attach the handheld to " + link)) << proxy.Stderr();
    std::vector<std::string> argv = program.argv;
    argv.push_back(link);
    TerminalProgram terminal(argv);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitForText(program.ready)) << terminal.Screen();
    terminal.Type(Request("/page.html", false));
    EXPECT_TRUE(terminal.WaitForText(kConvertedPage)) << terminal.Screen() << proxy.Stdout();
  }
}

}  // namespace
}  // namespace lumaret::e2e

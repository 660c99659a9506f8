// lumaret-probe against a scripted far side: the test holds the other end of a pseudo-terminal,
// checks the request bytes the probe sends, answers with known bytes and checks what the probe
// printed, wrote and returned.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <string>
#include <vector>

#include "support/files.h"

namespace {

constexpr int kPatienceMs = 30000;
const QString kProbe = QStringLiteral(LUMARET_BIN_DIR "/lumaret-probe");

void App() {
  static int argc = 1;
  static char name[] = "probe_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

std::string Header(int type, int addInfo, int length) {
  return Bytes(
      {type >> 8, type & 0xFF, addInfo >> 8, addInfo & 0xFF, 0, 0, length >> 8, length & 0xFF});
}

std::string Status(int code) { return Header(0, code, 0); }

std::string ReadFrom(int fd, std::size_t count) {
  std::string got;
  QElapsedTimer clock;
  clock.start();
  while (got.size() < count && clock.elapsed() < kPatienceMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
    char chunk[256];
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, count - got.size()));
    if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

void WriteTo(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::vector<std::string> Lines(const QByteArray& text) {
  std::vector<std::string> lines;
  for (const QByteArray& line : text.split('\n')) {
    if (!line.isEmpty()) lines.push_back(line.toStdString());
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct ProbeRun {
  int exitCode = -1;
  std::string out;
  std::vector<std::string> err;
};

ProbeRun Finish(QProcess& probe) {
  ProbeRun run;
  EXPECT_TRUE(probe.waitForFinished(kPatienceMs));
  run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
  run.out = probe.readAllStandardOutput().toStdString();
  run.err = Lines(probe.readAllStandardError());
  return run;
}

struct Case {
  const char* name;
  QStringList options;
  std::string request;  // what the probe must send
  std::string answer;   // what the far side sends back
  bool hangUp;          // the far side closes after answering
  int exitCode;
  std::string document;
  std::vector<std::string> err;
  std::string argument = "GET     x";  // the probe's REQUEST-LINE
};

TEST(ProbeTest, AgainstAScriptedFarSide) {
  App();
  const std::string page(512, 'p');
  const std::string withControls = Bytes({'a', 0, 4, 13, 10, 0xE8, 4});
  const Case cases[] = {
      {"1.9 page",
       {},
       "GET     x\r\x04\r",
       Status(0) + Status(3) + Header(1, 200, 13) + Bytes({0, 0, 0, 0}) + "text/html" + Status(4) +
           Status(5) + Header(2, 0, 512) + page + Header(2, 0, 7) + withControls + "\x04",
       false,
       0,
       page + withControls,
       {"status 0", "status 3", "content text/html 0x0", "status 4", "status 5", "data 512",
        "data 7", "end", "document 519 bytes"}},
      {"1.9 picture and an empty data frame",
       {"--protocol", "1.9"},
       "GET     x\r\x04\r",
       Status(0) + Status(3) + Header(1, 200, 13) + Bytes({0, 240, 0, 180}) + "image/gif" +
           Status(5) + Header(2, 0, 0) + "\x04",
       false,
       0,
       "",
       {"status 0", "status 3", "content image/gif 240x180", "status 5", "data 0", "end",
        "document 0 bytes"}},
      {"1.9 unknown frame type",
       {},
       "GET     x\r\x04\r",
       Status(0) + Header(7, 0, 0),
       false,
       3,
       "",
       {"status 0", "lumaret-probe: malformed frame header: 00 07 00 00 00 00 00 00",
        "document 0 bytes"}},
      {"1.9 data frame longer than a piece",
       {},
       "GET     x\r\x04\r",
       Header(2, 0, 513),
       false,
       3,
       "",
       {"lumaret-probe: malformed frame header: 00 02 00 00 00 00 02 01", "document 0 bytes"}},
      {"1.9 page text where a frame header should be: a 1.1 proxy",
       {},
       "GET     x\r\x04\r",
       "<title>x</title>",
       false,
       3,
       "",
       {"lumaret-probe: malformed frame header: 3C 74 69 74 6C 65 3E 78; the proxy may be "
        "speaking protocol 1.1; try --protocol 1.1",
        "document 0 bytes"}},
      {"1.9 a shortcut word put at the ninth character",
       {"--word", "h"},
       "example h\r\x04\r",
       Header(2, 0, 0) + "\x04",
       false,
       0,
       "",
       {"data 0", "end", "document 0 bytes"},
       "example"},
      {"1.1 the prompt's word without an argument",
       {"--protocol", "1.1", "--word", "a"},
       "        a\r",
       "\x04",
       false,
       0,
       "",
       {"end", "document 0 bytes"},
       ""},
      {"1.1 a URL typed whole, which the proxy would see without its head",
       {"--protocol", "1.1"},
       "HTTPS://example.org/\r",
       "\x04",
       false,
       0,
       "",
       {"lumaret-probe: warning: the request line begins with https://, but the proxy reads the "
        "address from the ninth character and will not see \"HTTPS://\"; put eight characters "
        "before it, e.g. \"GET URL \"",
        "end", "document 0 bytes"},
       "HTTPS://example.org/"},
      {"1.9 no end byte in time",
       {"--timeout", "1"},
       "GET     x\r\x04\r",
       Status(0),
       false,
       1,
       "",
       {"status 0", "lumaret-probe: no end byte within 1 s", "document 0 bytes"}},
      {"1.1 bare document holding the byte 4",
       {"--protocol", "1.1"},
       "GET     x\r",
       withControls + "z\x04",
       false,
       0,
       withControls + "z",
       {"end", "document 8 bytes"}},
      {"1.1 line closing before the end",
       {"--protocol", "1.1"},
       "GET     x\r",
       "",  // a hang-up throws away what the other side had not read yet
       true,
       1,
       "",
       {"lumaret-probe: the line closed before the end byte", "document 0 bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);  // or the probe would hold it open too
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::close(slave);

    QProcess probe;
    probe.start(kProbe, QStringList{"--device", name} + c.options +
                            QStringList{QString::fromStdString(c.argument)});
    ASSERT_TRUE(probe.waitForStarted(kPatienceMs));
    EXPECT_EQ(ReadFrom(master, c.request.size()), c.request);
    WriteTo(master, c.answer);
    if (c.hangUp) {
      ::close(master);
      master = -1;
    }
    const ProbeRun run = Finish(probe);
    if (master >= 0) ::close(master);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.document);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(ProbeTest, MakesAPseudoTerminalForTheProxyAndWritesTheDocumentToAFile) {
  App();
  lumaret::support::TempFolder dir;
  ASSERT_TRUE(dir.Valid());
  const QString file = QString::fromStdString(dir.Path("doc.htm").string());
  QProcess probe;
  probe.start(kProbe, {"--pty", "-o", file, "--", "-exit"});
  ASSERT_TRUE(probe.waitForStarted(kPatienceMs));

  // The first line on stderr names the path, and comes before the probe waits.
  QByteArray err;
  QElapsedTimer clock;
  clock.start();
  while (!err.contains('\n') && clock.elapsed() < kPatienceMs) {
    probe.waitForReadyRead(100);
    err += probe.readAllStandardError();
  }
  const QByteArray first = err.left(err.indexOf('\n'));
  ASSERT_TRUE(first.startsWith("PTY /dev/")) << first.toStdString();
  const std::string path = first.mid(4).toStdString();

  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(ReadFrom(fd, 8), "-exit\r\x04\r");
  WriteTo(fd, Status(0) + Header(2, 0, 5) + "hello" + "\x04");
  const ProbeRun run = Finish(probe);
  ::close(fd);
  err = err.mid(err.indexOf('\n') + 1);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      Lines(err + QByteArray::fromStdString(Join(run.err))),
      (std::vector<std::string>{"attached", "status 0", "data 5", "end", "document 5 bytes"}));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll().toStdString(), "hello");
}

TEST(ProbeTest, WrongUsage) {
  App();
  const QStringList cases[] = {
      {"GET     x"},
      {"--pty", "--device", "/dev/null", "GET     x"},
      {"--pty", "--protocol", "2.0", "GET     x"},
      {"--pty", "--timeout", "soon", "GET     x"},
      {"--pty"},
      {"--device", "tcp:127.0.0.1", "GET     x"},
      {"--device", "listen:70000", "GET     x"},
      {"--device", "pty:", "GET     x"},
      {"--pty", "--word", "h", "127.0.0.1:8000/x"},  // no room left for the word
      {"--pty", "--word", "h", "two words"},
      {"--pty", "--word", "", "x"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QProcess probe;
    probe.start(kProbe, args);
    const ProbeRun run = Finish(probe);
    EXPECT_EQ(run.exitCode, 2);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.front().rfind("lumaret-probe: ", 0), 0u) << run.err.front();
  }
}

}  // namespace

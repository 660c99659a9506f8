// The intake, the framing and the real lines together, with the probe as the handheld: every
// way the proxy meets an emulator. The proxy owns a pseudo-terminal (`--device pty[:PATH]`) or
// listens (`listen:`) and handhelds come and go; or the probe made a pseudo-terminal that the
// proxy opens as a device, which then ends when the probe goes; or the probe plays the serial
// server that the proxy connects to (`tcp:`). Sockets are on 127.0.0.1 only.
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <memory>

#include <string>
#include <vector>

#include "common/clock.h"
#include "link/event_loop.h"
#include "link/frame.h"
#include "link/line_locks.h"
#include "link/open_line.h"
#include "link/pty_serial_line.h"
#include "link/qt_serial_line.h"
#include "link/request_intake.h"
#include "link/socket_serial_line.h"
#include "support/fake_log.h"
#include "support/files.h"

namespace lumaret {
namespace {

using support::FakeLog;

using Outcome = RequestIntake::Outcome;
const QString kProbe = QStringLiteral(LUMARET_BIN_DIR "/lumaret-probe");

// Answers with a page that holds the request itself.
class EchoServer : public DocumentServer {
 public:
  EchoServer(Framer& framer, SerialLine& line) : m_framer(framer), m_line(line) {}
  void SendDoc(std::string_view Request, std::int16_t& ParPos) override {
    EXPECT_EQ(ParPos, 1);
    m_framer.SendStatus(kStatusFetching);
    m_framer.SendHeader(kContentFrame, kContentAddInfo, kContentBlockSize);
    if (m_framer.Protocol19()) m_framer.Send(std::string(4, '\0') + "text/html");
    m_framer.SendHeader(kDataFrame, 0, static_cast<std::int32_t>(Request.size()));
    m_framer.Send(Request);
    EXPECT_TRUE(m_line.WaitUntilSent(kTestPatience));
    m_framer.EndAnswer();
    // A handheld may hang up as soon as the end byte is in: no expectation here.
    (void)m_line.WaitUntilSent(kTestPatience);
  }
  void SendRefusal(std::string_view reason) override { ADD_FAILURE() << reason; }

 private:
  Framer& m_framer;
  SerialLine& m_line;
};

// The line is opened before the parts that use it, as the proxy does.
struct Proxy {
  Proxy(bool protocol19, std::unique_ptr<EventLoopLine> opened)
      : owned(std::move(opened)),
        line(*owned),
        framer(line, log, protocol19),
        server(framer, line),
        intake(line, framer, log, server, clock, IntakeSettings{std::chrono::seconds(10)}) {
    line.SetDataArrivedHandler([this] { outcomes.push_back(intake.extComm_OnComm()); });
    line.SetFailureHandler([this](const std::string&) { ++failures; });
    line.SetReportHandler([this](const std::string& report) { reports.push_back(report); });
  }
  std::unique_ptr<EventLoopLine> owned;
  EventLoopLine& line;
  FakeLog log;
  SteadyClock clock;
  Framer framer;
  EchoServer server;
  RequestIntake intake;
  std::vector<Outcome> outcomes;
  std::vector<std::string> reports;
  int failures = 0;
};

std::unique_ptr<EventLoopLine> Open(const std::string& device) {
  TestApp();
  auto named = ParseLineDevice(device);
  EXPECT_TRUE(named.ok()) << named.error();
  if (!named) return nullptr;
  named->lockFolder = TestLockFolder();
  auto opened = OpenLine(*named, kDefaultBaud);
  EXPECT_TRUE(opened.ok()) << opened.error();
  return opened ? std::move(*opened) : nullptr;
}

std::string ExpectedFrames(const std::string& request) {
  const std::string size = std::to_string(request.size());
  return "status 0\nstatus 3\ncontent text/html 0x0\ndata " + size + "\nend\ndocument " + size +
         " bytes\n";
}

struct ProbeResult {
  int exitCode;
  std::string out;
  std::string err;
};

ProbeResult Finish(QProcess& probe) {
  EXPECT_TRUE(PumpUntil([&] { return probe.state() == QProcess::NotRunning; }));
  return {probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1,
          probe.readAllStandardOutput().toStdString(), probe.readAllStandardError().toStdString()};
}

// The proxy's own line, and where the probe attaches to it.
struct OwnLine {
  const char* name;
  std::string device;
  std::function<QString(EventLoopLine&)> attach;
};

TEST(IntakeOverLinesTest, ProxyOwnsTheLineAndServesOneHandheldAfterAnother) {
  support::TempFolder dir;
  const std::vector<OwnLine> lines = {
      {"pty", "pty",
       [](EventLoopLine& line) {
         return QString::fromStdString(static_cast<PtySerialLine&>(line).FarSidePath());
       }},
      {"pty:PATH", "pty:" + dir.Path("handheld").string(),
       [&](EventLoopLine&) { return QString::fromStdString(dir.Path("handheld").string()); }},
      {"listen:", "listen:0",
       [](EventLoopLine& line) {
         return "tcp:127.0.0.1:" + QString::number(static_cast<ListenSerialLine&>(line).Port());
       }},
  };
  for (const OwnLine& own : lines) {
    for (const bool protocol19 : {true, false}) {
      SCOPED_TRACE(std::string(own.name) + (protocol19 ? " 1.9" : " 1.1"));
      Proxy proxy(protocol19, Open(own.device));
      std::size_t done = 0;
      for (const char* request : {"GET     first", "GET     second"}) {
        QProcess probe;
        probe.start(kProbe, {"--device", own.attach(proxy.line), "--protocol",
                             protocol19 ? "1.9" : "1.1", request});
        const ProbeResult result = Finish(probe);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, request);
        if (protocol19) {
          EXPECT_NE(result.err.find(ExpectedFrames(request)), std::string::npos) << result.err;
        }
        // The next handheld comes once this one has gone and its request is over.
        ++done;
        ASSERT_TRUE(PumpUntil([&] {
          return proxy.outcomes.size() == done &&
                 std::count_if(proxy.reports.begin(), proxy.reports.end(), [](const auto& r) {
                   return r.starts_with("LINE: the handheld closed");
                 }) == static_cast<std::ptrdiff_t>(done);
        })) << (proxy.reports.empty() ? "" : proxy.reports.back());
      }
      EXPECT_EQ(proxy.outcomes, (std::vector<Outcome>{Outcome::kServed, Outcome::kServed}));
      EXPECT_EQ(proxy.failures, 0);
      EXPECT_TRUE(proxy.line.IsOpen());
      const std::vector<std::string> expectedLog =
          protocol19 ? std::vector<std::string>{"RECEIVED: GET     second",
                                                "RECEIVED: \x04",
                                                "SENT: type 0 addinfo 0 length 0",
                                                "SENT: type 0 addinfo 3 length 0",
                                                "SENT: type 1 addinfo 200 length 13",
                                                "SENT: type 2 addinfo 0 length 14"}
                     : std::vector<std::string>{"RECEIVED: GET     second"};
      EXPECT_EQ(proxy.log.lines, expectedLog);
    }
  }
}

TEST(IntakeOverLinesTest, ProxyConnectsToTheSerialServerOnceItIsThereAndAgainAfterItWent) {
  // A free port: taken, noted and let go, so nothing listens there at first.
  std::uint16_t port = 0;
  {
    ListenSerialLine probeFree;
    TestApp();
    ASSERT_TRUE(probeFree.Open("127.0.0.1", 0).ok());
    port = probeFree.Port();
  }
  const std::string where = "127.0.0.1:" + std::to_string(port);
  for (const bool protocol19 : {true, false}) {
    SCOPED_TRACE(protocol19 ? "1.9" : "1.1");
    Proxy proxy(protocol19, Open("tcp:" + where));
    // Refused until the probe listens; one report for it however many attempts fail.
    ASSERT_TRUE(PumpUntil([&] { return !proxy.reports.empty(); }));
    EXPECT_EQ(
        proxy.reports[0].rfind("LINE: cannot connect to the serial server at " + where + ": ", 0),
        0u)
        << proxy.reports[0];
    EXPECT_NE(proxy.reports[0].find("; trying again every 3 s"), std::string::npos);
    std::size_t done = 0;
    for (const char* request : {"GET     first", "GET     second"}) {
      QProcess probe;
      probe.start(kProbe, {"--device", QString::fromStdString("listen:" + where), "--protocol",
                           protocol19 ? "1.9" : "1.1", "--timeout", "20", request});
      const ProbeResult result = Finish(probe);
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(result.out, request);
      if (protocol19) {
        EXPECT_NE(result.err.find(ExpectedFrames(request)), std::string::npos) << result.err;
      }
      // The request is over once the handler has returned.
      ++done;
      ASSERT_TRUE(
          PumpUntil([&] { return proxy.outcomes.size() == done && proxy.reports.size() >= 3; }));
    }
    EXPECT_EQ(proxy.outcomes, (std::vector<Outcome>{Outcome::kServed, Outcome::kServed}));
    EXPECT_EQ(proxy.failures, 0);
    const std::string connected = "LINE: connected to the serial server at " + where;
    ASSERT_GE(proxy.reports.size(), 4u);
    EXPECT_EQ(proxy.reports[1], connected);
    EXPECT_EQ(
        proxy.reports[2].rfind("LINE: lost the connection to the serial server at " + where, 0), 0u)
        << proxy.reports[2];
    EXPECT_EQ(proxy.reports[3], connected);
  }
}

TEST(IntakeOverLinesTest, ProxyOpensTheProbesPseudoTerminalAndFailsOnceOrWaitsWhenItGoes) {
  support::TempFolder dir;
  const QString link = QString::fromStdString(dir.Path("probe-line").string());
  // The probe's own pseudo-terminal, opened by its path or through the link the probe keeps: by
  // its path the line fails once it goes; through the link it is waited for.
  for (const QStringList& made : {QStringList{"--pty"}, QStringList{"--device", "pty:" + link}}) {
    SCOPED_TRACE(made.join(' ').toStdString());
    TestApp();
    auto serial = std::make_unique<QtSerialLine>();
    QtSerialLine& device = *serial;
    Proxy proxy(true, std::move(serial));
    QProcess probe;
    probe.start(kProbe, made + QStringList{"GET     x"});
    QByteArray err;
    ASSERT_TRUE(PumpUntil([&] {
      err += probe.readAllStandardError();
      return err.contains('\n');
    }));
    ASSERT_TRUE(err.startsWith("PTY /dev/")) << err.toStdString();
    const std::string farSide = err.mid(4, err.indexOf('\n') - 4).toStdString();
    const bool viaLink = made.size() == 2;
    if (viaLink) {
      EXPECT_EQ(QFileInfo(link).symLinkTarget().toStdString(), farSide);
    }
    const Status opened = device.Open(viaLink ? link.toStdString() : farSide, TestLockFolder());
    ASSERT_TRUE(opened.ok()) << opened.error();

    const ProbeResult result = Finish(probe);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "GET     x");
    // Served, or abandoned if the probe's hang-up came before the intake had finished.
    ASSERT_EQ(proxy.outcomes.size(), 1u);
    EXPECT_NE(proxy.outcomes[0], Outcome::kExit);
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the probe's link outlived it";

    const std::string gone = "LINE: " + link.toStdString() + " is gone; waiting for it";
    ASSERT_TRUE(PumpUntil([&] { return proxy.failures > 0 || !proxy.reports.empty(); }));
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(proxy.failures, viaLink ? 0 : 1);
    EXPECT_EQ(proxy.reports, viaLink ? std::vector<std::string>{gone} : std::vector<std::string>{});
    EXPECT_FALSE(proxy.line.IsOpen());
    EXPECT_FALSE(proxy.line.Health().ok());
  }
}

}  // namespace
}  // namespace lumaret

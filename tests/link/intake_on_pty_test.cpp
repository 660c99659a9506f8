// The intake, the framing and the Qt line together on real pseudo-terminals, with the probe as
// the handheld: the two ways the proxy meets an emulator. Either the proxy owns the
// pseudo-terminal (`--device pty`) and handhelds come and go, or the probe made it and the proxy
// opens it as a device, which then ends when the probe goes.
#include <gtest/gtest.h>
#include <QProcess>

#include <string>
#include <vector>

#include "common/clock.h"
#include "link/event_loop.h"
#include "link/fake_log.h"
#include "link/frame.h"
#include "link/qt_serial_line.h"
#include "link/request_intake.h"

namespace lumaret {
namespace {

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
    m_framer.Send(std::string(1, kEndOfDocument));
    // A handheld may hang up as soon as the end byte is in: no expectation here.
    (void)m_line.WaitUntilSent(kTestPatience);
  }

 private:
  Framer& m_framer;
  SerialLine& m_line;
};

struct Proxy {
  explicit Proxy(bool protocol19)
      : framer(line, log, protocol19),
        server(framer, line),
        intake(line, framer, log, server, clock, IntakeSettings{std::chrono::seconds(10)}) {
    TestApp();
    line.SetDataArrivedHandler([this] { outcomes.push_back(intake.extComm_OnComm()); });
    line.SetFailureHandler([this](const std::string&) { ++failures; });
  }
  QtSerialLine line;
  FakeLog log;
  SteadyClock clock;
  Framer framer;
  EchoServer server;
  RequestIntake intake;
  std::vector<Outcome> outcomes;
  int failures = 0;
};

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

TEST(IntakeOnPtyTest, ProxyOwnsThePseudoTerminalAndServesOneHandheldAfterAnother) {
  for (const bool protocol19 : {true, false}) {
    SCOPED_TRACE(protocol19 ? "1.9" : "1.1");
    Proxy proxy(protocol19);
    const Status opened = proxy.line.OpenPseudoTerminal();
    ASSERT_TRUE(opened.ok()) << opened.error();
    for (const char* request : {"GET     first", "GET     second"}) {
      QProcess probe;
      probe.start(kProbe, {"--device", QString::fromStdString(proxy.line.FarSidePath()),
                           "--protocol", protocol19 ? "1.9" : "1.1", request});
      const ProbeResult result = Finish(probe);
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(result.out, request);
      if (protocol19) {
        EXPECT_EQ(result.err, "status 0\nstatus 3\ncontent text/html 0x0\ndata " +
                                  std::to_string(std::string(request).size()) + "\nend\ndocument " +
                                  std::to_string(std::string(request).size()) + " bytes\n");
      }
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

TEST(IntakeOnPtyTest, ProxyOpensTheProbesPseudoTerminalAndFailsOnceWhenItGoes) {
  Proxy proxy(true);
  QProcess probe;
  probe.start(kProbe, {"--pty", "GET     x"});
  QByteArray err;
  ASSERT_TRUE(PumpUntil([&] {
    err += probe.readAllStandardError();
    return err.contains('\n');
  }));
  ASSERT_TRUE(err.startsWith("PTY /dev/")) << err.toStdString();
  const std::string path = err.mid(4, err.indexOf('\n') - 4).toStdString();
  const Status opened = proxy.line.Open(path);
  ASSERT_TRUE(opened.ok()) << opened.error();

  const ProbeResult result = Finish(probe);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "GET     x");
  // Served, or abandoned if the probe's hang-up came before the intake had finished.
  ASSERT_EQ(proxy.outcomes.size(), 1u);
  EXPECT_NE(proxy.outcomes[0], Outcome::kExit);

  ASSERT_TRUE(PumpUntil([&] { return proxy.failures > 0; }));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(proxy.failures, 1);
  EXPECT_FALSE(proxy.line.IsOpen());
}

}  // namespace
}  // namespace lumaret

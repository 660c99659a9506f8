#include "app/proxy.h"

#include <QCoreApplication>

#include <cstdlib>

#include "app/platform.h"
#include "convert/text/handheld_writer.h"
#include "link/open_line.h"

namespace lumaret {

namespace {

// A descriptor number in this variable receives the line "TAKEN" when the intake takes waiting
// bytes, and "LISTENING" each time the proxy is ready for the next request: after start-up, and
// after every request once the input that came meanwhile is discarded. Whatever drives the proxy
// from outside (the tests) waits for them instead of guessing from timing.
constexpr char kTraceVariable[] = "LUMARET_TRACE_FD";

}  // namespace

Proxy::Proxy(StartupPlan plan, OperatorFront& front, bool window, const StopToken& stop)
    : m_plan(std::move(plan)),
      m_front(front),
      m_window(window),
      m_stop(stop),
      m_runner(stop),
      m_resolver(m_plan.settings.shortcuts, m_front) {
  if (const char* fd = std::getenv(kTraceVariable); fd != nullptr && *fd != '\0') {
    m_trace.open(std::atoi(fd), QIODevice::WriteOnly | QIODevice::Unbuffered,
                 QFileDevice::DontCloseHandle);
  }
}

Proxy::~Proxy() {
  if (m_extComm) m_extComm->Close();
}

Status Proxy::Start() {
  Result<std::unique_ptr<EventLoopLine>> opened = OpenLine(m_plan.line, m_plan.settings.baud);
  if (!opened) {
    const std::string hint = m_plan.line.kind == LineDevice::Kind::kPath
                                 ? DeviceOpenHint(DeviceAccessError(m_plan.line.path))
                                 : std::string();
    return Error{CannotStart(opened.error() + hint)};
  }
  m_extComm = std::move(*opened);
  m_framer = std::make_unique<Framer>(*m_extComm, m_front, m_plan.Protocol19);
  m_pipeline = std::make_unique<Pipeline>(
      *m_framer, *m_extComm, m_front, m_resolver, m_runner, m_clock,
      MakePipelineSettings(m_plan.config, m_plan.Protocol19, m_plan.settings));
  m_intake = std::make_unique<RequestIntake>(*m_extComm, *m_framer, m_front, *m_pipeline, m_clock,
                                             MakeIntakeSettings(m_plan.settings));
  m_intake->SetStopCheck([token = &m_stop] { return token->StopRequested(); });
  m_pipeline->SetStopCheck([token = &m_stop] { return token->StopRequested(); });
  // Made now, so that the first page in reading mode is served as fast as the next.
  if (m_plan.settings.reading.on) PrepareSpellings();

  m_extComm->SetDataArrivedHandler([this] { extComm_OnComm(); });
  m_extComm->SetFailureHandler([this](const std::string& reason) { OnLineFailed(reason); });
  m_extComm->SetReportHandler([this](const std::string& line) {
    if (!m_finishedWith) m_front.AppendToLog(line);
  });
  // A serial device that went away and is back listens again.
  m_extComm->SetBackHandler([this] {
    if (!m_finishedWith) TraceListening();
  });

  // Before the banner, so that whoever has seen the banner also finds the report.
  TraceListening();
  m_front.SetLogText(Banner(m_plan.settings.home));
  for (const std::string& warning : m_plan.settings.warnings) m_front.AppendToLog(warning);
  for (const std::string& warning : m_plan.warnings) m_front.AppendToLog(warning);
  if (const auto folder = WorkFolderLine(m_plan)) m_front.AppendToLog(*folder);
  if (const std::string hint = m_extComm->AttachHint(); !hint.empty()) m_front.AppendToLog(hint);
  return Status::Ok();
}

void Proxy::Finish(int status) {
  if (m_finishedWith) return;
  m_finishedWith = status;
  // Asked inside a request (from a log line's yield): the request ends first, with its end byte
  // where the line still takes it, and the line is closed after it.
  if (m_serving) return;
  if (m_extComm) m_extComm->Close();
  QCoreApplication::exit(status);
}

void Proxy::extComm_OnComm() {
  if (m_finishedWith) return;
  if (m_trace.isOpen() && m_extComm->BytesWaiting() > 0) m_trace.write("TAKEN\n");
  m_serving = true;
  const RequestIntake::Outcome outcome = m_intake->extComm_OnComm();
  m_serving = false;
  if (m_finishedWith) {
    m_extComm->Close();
    QCoreApplication::exit(*m_finishedWith);
    return;
  }
  // Nothing can start the handler again after an exit request: the console has no reason to
  // stay, the window stays as the operator's view until it is closed.
  if (outcome == RequestIntake::Outcome::kExit) {
    if (!m_window) Finish(kExitOk);
  } else if (outcome != RequestIntake::Outcome::kNothingWaiting && m_extComm->Health().ok()) {
    TraceListening();
  }
}

void Proxy::TraceListening() {
  if (m_trace.isOpen()) m_trace.write("LISTENING\n");
}

void Proxy::OnLineFailed(const std::string& reason) {
  if (m_finishedWith) return;
  const std::string message = "ERROR: " + reason + "; Lumaret stops";
  m_front.AppendToLog(message);
  m_front.ShowFatal(message, "");
  Finish(kExitFailure);
}

}  // namespace lumaret

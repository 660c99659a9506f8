#include "app/proxy.h"

#include <QCoreApplication>

#include "link/open_line.h"

namespace lumaret {

Proxy::Proxy(StartupPlan plan, OperatorFront& front, bool window, const StopToken& stop)
    : m_plan(std::move(plan)),
      m_front(front),
      m_window(window),
      m_stop(stop),
      m_runner(stop),
      m_resolver(m_plan.settings.shortcuts, m_front) {}

Proxy::~Proxy() {
  if (m_extComm) m_extComm->Close();
}

Status Proxy::Start() {
  Result<std::unique_ptr<EventLoopLine>> opened = OpenLine(m_plan.line, m_plan.settings.baud);
  if (!opened) return Error{"Cannot start: " + opened.error()};
  m_extComm = std::move(*opened);
  m_framer = std::make_unique<Framer>(*m_extComm, m_front, m_plan.Protocol19);
  m_pipeline = std::make_unique<Pipeline>(
      *m_framer, *m_extComm, m_front, m_resolver, m_runner, m_clock,
      MakePipelineSettings(m_plan.config, m_plan.Protocol19, m_plan.settings));
  m_intake = std::make_unique<RequestIntake>(*m_extComm, *m_framer, m_front, *m_pipeline, m_clock,
                                             MakeIntakeSettings(m_plan.settings));
  m_intake->SetStopCheck([token = &m_stop] { return token->StopRequested(); });

  m_extComm->SetDataArrivedHandler([this] { extComm_OnComm(); });
  m_extComm->SetFailureHandler([this](const std::string& reason) { OnLineFailed(reason); });
  m_extComm->SetReportHandler([this](const std::string& line) {
    if (!m_finishedWith) m_front.AppendToLog(line);
  });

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
  if (m_extComm) m_extComm->Close();
  QCoreApplication::exit(status);
}

void Proxy::extComm_OnComm() {
  if (m_finishedWith) return;
  const RequestIntake::Outcome outcome = m_intake->extComm_OnComm();
  // Nothing can start the handler again after an exit request: the console has no reason to
  // stay, the window stays as the operator's view until it is closed.
  if (outcome == RequestIntake::Outcome::kExit && !m_window) Finish(kExitOk);
}

void Proxy::OnLineFailed(const std::string& reason) {
  if (m_finishedWith) return;
  const std::string message = "ERROR: " + reason + "; Lumaret stops";
  m_front.AppendToLog(message);
  m_front.ShowFatal(message, "");
  Finish(kExitFailure);
}

}  // namespace lumaret

// The running program (frmGlavni's state beyond the window): opens the line and shows the banner
// (the end of Form_Load), lets the intake serve whenever data arrives, and decides when the
// program ends: an exit request in the console, a stop signal, a closed window, or a line that
// has failed for good (a serial device that goes away is waited for meanwhile).
#pragma once

#include <QFile>
#include <QObject>

#include <memory>

#include "app/operator_front.h"
#include "app/startup.h"
#include "common/clock.h"
#include "common/result.h"
#include "fetch/url_resolver.h"
#include "link/event_loop_line.h"
#include "link/frame.h"
#include "link/request_intake.h"
#include "pipeline/send_doc.h"
#include "process/shell_and_wait.h"
#include "process/stop_token.h"

namespace lumaret {

class Proxy : public QObject {
  Q_OBJECT

 public:
  // window: the window stays after an exit request and a failing line, as the operator's view.
  // stop: the application's stop request, which ends a running downloader or converter.
  Proxy(StartupPlan plan, OperatorFront& front, bool window, const StopToken& stop);
  ~Proxy() override;

  // Opens the line and shows the banner; a port that cannot be opened is a start-up failure.
  Status Start();
  // Closes the port and ends the event loop with status.
  void Finish(int status);
  // The status Finish was given, once it ran (even before the event loop started).
  std::optional<int> FinishedWith() const { return m_finishedWith; }

 private:
  void extComm_OnComm();
  void OnLineFailed(const std::string& reason);
  // Tells the trace descriptor, when there is one, that the next request will be taken.
  void TraceListening();

  StartupPlan m_plan;
  OperatorFront& m_front;
  bool m_window;
  const StopToken& m_stop;
  SteadyClock m_clock;
  SystemProcessRunner m_runner;
  UrlResolver m_resolver;
  // Made by Start, once: the kind of line is fixed for the whole run.
  std::unique_ptr<EventLoopLine> m_extComm;
  std::unique_ptr<Framer> m_framer;
  std::unique_ptr<Pipeline> m_pipeline;
  std::unique_ptr<RequestIntake> m_intake;
  std::optional<int> m_finishedWith;
  bool m_serving = false;  // inside the intake's handler
  QFile m_trace;
};

}  // namespace lumaret

// lumaret: parses the command line, picks the window or the console, and runs the proxy.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/command_line.h"
#include "app/console_front.h"
#include "app/frm_glavni.h"
#include "app/log_file.h"
#include "app/log_sink.h"
#include "app/proxy.h"
#include "app/startup.h"
#include "app/stop_signals.h"
#include "link/serial_ports.h"

namespace {

using namespace lumaret;

// QApplication aborts without a display, so the choice is made before any application exists.
bool HasDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  const char* named = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = named != nullptr ? named : "";
  if (platform.starts_with("xcb")) return set("DISPLAY");
  if (platform.starts_with("wayland")) return set("WAYLAND_DISPLAY");
  return !platform.empty() || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::string ProgramFolder(const char* argv0) {
  // Like the executable's own folder of the original: resolved through /proc where it can be.
  const QFileInfo self(QFileInfo::exists("/proc/self/exe") ? QString("/proc/self/exe")
                                                           : QString::fromLocal8Bit(argv0));
  return QFileInfo(self.canonicalFilePath()).absolutePath().toStdString();
}

int ListPorts() {
  const auto ports = ListSerialPorts();
  if (ports.empty()) std::printf("No serial ports found.\n");
  for (const SerialPortDescription& port : ports) {
    std::printf("%s", port.path.c_str());
    if (!port.description.empty()) std::printf("  %s", port.description.c_str());
    if (!port.manufacturer.empty()) std::printf("  (%s)", port.manufacturer.c_str());
    std::printf("\n");
  }
  return kExitOk;
}

int Run(const CommandLine& line, const std::string& programFolder, OperatorFront& front,
        frmGlavni* form) {
  auto planned = PlanStartup(line, programFolder, PlacesFromEnvironment());
  if (!planned) {
    front.ShowFatal(planned.error(), planned.failure().detail);
    return planned.failure().exitStatus;
  }
  StartupPlan& plan = *planned;
  std::unique_ptr<LoggedFront> logged;
  if (!plan.settings.logFile.empty()) {
    // A relative name is taken from the settings file's folder, wherever the program started.
    const std::string path = QFileInfo(QString::fromStdString(plan.settingsPath))
                                 .absoluteDir()
                                 .absoluteFilePath(QString::fromStdString(plan.settings.logFile))
                                 .toStdString();
    auto opened = LoggedFront::Open(front, path);
    if (opened) {
      logged = std::move(*opened);
    } else {
      plan.settings.warnings.push_back("WARNING: " + opened.error() + "; no log file is kept");
    }
  }
  SteadyClock clock;
  LogSink shown(logged ? static_cast<OperatorFront&>(*logged) : front, clock);
  const std::vector<std::string> warnings = plan.settings.warnings;
  StopToken stop;
  shown.SetPromptLimits(
      {plan.settings.promptTimeout, [&stop] { return stop.StopRequested(); }, {}});
  Proxy proxy(std::move(plan), shown, form != nullptr, stop);
  // Before the banner: whoever waits for it may stop the program right after.
  StopSignals stopSignals(stop);
  if (Status installed = stopSignals.Install(); !installed) {
    shown.ShowFatal(CannotStart(installed.error()), "");
    return kExitFailure;
  }
  QObject::connect(&stopSignals, &StopSignals::stopRequested, [&proxy] { proxy.Finish(kExitOk); });
  if (const Status started = proxy.Start(); !started) {
    // The warnings may say why the port failed (a device or rate set in the settings).
    std::string message;
    for (const std::string& warning : warnings) message += warning + "\n";
    shown.ShowFatal(message + started.error(), "");
    return kExitFailure;
  }
  if (form != nullptr) {
    form->SetUnloadHandler([&proxy] { proxy.Finish(kExitOk); });
    form->ShowCentred();
  }
  // The log's last line says why Lumaret ends, when a stop signal ended it.
  const auto ending = [&] {
    if (const std::string signal = StopSignals::Received(); !signal.empty())
      shown.AppendToLog("ENDING: signal " + signal);
  };
  // A stop signal seen inside a log line of the start ended the proxy before any loop ran.
  if (const auto status = proxy.FinishedWith()) {
    ending();
    return *status;
  }
  const int status = QCoreApplication::exec();
  ending();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const Result<CommandLine> parsed = ParseCommandLine(arguments);
  if (!parsed) {
    std::fprintf(stderr, "lumaret: %s\n\n%s", parsed.error().c_str(), UsageText().c_str());
    return kExitFailure;
  }
  const CommandLine& line = *parsed;
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::printf("%s", UsageText().c_str());
      return kExitOk;
    case CommandLine::Action::kVersion:
      std::printf("%s", VersionText().c_str());
      return kExitOk;
    case CommandLine::Action::kListPorts: {
      QCoreApplication app(argc, argv);
      return ListPorts();
    }
    case CommandLine::Action::kRun:
      break;
  }

  const std::string programFolder = ProgramFolder(argv[0]);
  if (line.console || !HasDisplay()) {
    QCoreApplication app(argc, argv);
    ConsoleFront front(stdout, stderr, STDIN_FILENO, [] { QCoreApplication::processEvents(); });
    return Run(line, programFolder, front, nullptr);
  }
  QApplication app(argc, argv);
  frmGlavni form;
  return Run(line, programFolder, form, &form);
}

// Start-up up to the opening of the port (Form_Load, steps 1 to 5, and the checks this
// implementation adds): the configuration, the protocol, the settings, the work folder and the
// device to open. A failure carries the message for the operator and the exit status.
#pragma once

#include <string>
#include <variant>

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/settings.h"

namespace lumaret {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitInvalidProtocol = 2;

struct StartupFailure {
  int exitStatus = kExitFailure;
  std::string message;
};

struct StartupPlan {
  Configuration config;
  bool Protocol19 = true;
  Settings settings;
  std::string configPath;
  std::string settingsPath;
  std::string device;  // a path, or kPtyDevice
};

// programFolder is where ConfigB2.ini is looked for when the command line names none.
std::variant<StartupPlan, StartupFailure> PlanStartup(const CommandLine& line,
                                                      const std::string& programFolder);

}  // namespace lumaret

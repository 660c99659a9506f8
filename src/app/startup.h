// Start-up up to the opening of the port (what Form_Load does before it, and the checks this
// implementation adds): the configuration, the protocol, the settings, the work folder and the
// device to open. A failure carries the message for the operator and the exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/places.h"
#include "app/platform.h"
#include "app/settings.h"
#include "common/result.h"
#include "link/line_device.h"

namespace lumaret {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitInvalidProtocol = 2;

// The message of a failure that keeps the program from starting: "Cannot start: " and the reason.
inline std::string CannotStart(std::string_view reason) {
  return "Cannot start: " + std::string(reason);
}

// What the operator may do about a serial device that could not be opened for the system's
// error: " (is the user in the dialout group?)" for a device the user may not open,
// " (lumaret --list-ports lists this system's ports)" for one that is not there, to be appended
// to the message's one line; empty for any other error.
std::string DeviceOpenHint(int systemError);

struct StartupFailure {
  int exitStatus = kExitFailure;
  std::string message;
  std::string detail;  // for standard error only, after the message; may be empty
};

struct StartupPlan {
  Configuration config;
  bool Protocol19 = true;
  Settings settings;
  std::string configPath;
  std::string settingsPath;
  std::string device;  // as named: the command line, the settings or the port number
  LineDevice line;     // what it names
  // The folder the work files land in (config.WorkFolder is what their names are appended to),
  // whether start-up chose it for an empty line 4, and whether it had to make it.
  std::string workFilesFolder;
  bool workFolderChosen = false;
  bool workFolderCreated = false;
  // "WARNING: " lines for the log, after the banner: programs that cannot run, a work folder
  // without its trailing separator, leftovers of a killed run that could not be removed.
  std::vector<std::string> warnings;
  WorkFolderLock workFolderLock;  // held for as long as the plan lives
};

// ConfigB2.ini is looked for beside the program (programFolder), then in the places' folders,
// unless the command line names it. An empty work folder line becomes a folder of its own for
// this user and line (AutomaticWorkFolder); a missing work folder is made.
Result<StartupPlan, StartupFailure> PlanStartup(const CommandLine& line,
                                                const std::string& programFolder,
                                                const Places& places);

// The log line that names the work folder when start-up chose it or made it; a folder named in
// the configuration and found there needs none, so the banner stands alone as before. A folder
// chosen for a pseudo-terminal of the proxy's own ("pty-PID") is removed when the plan goes.
std::optional<std::string> WorkFolderLine(const StartupPlan& plan);

}  // namespace lumaret

// The program's command line:
//   lumaret [--console] [--config FILE] [--settings FILE] [--device DEVICE]
//   lumaret --list-ports | --help | --version
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace lumaret {

struct CommandLine {
  enum class Action { kRun, kListPorts, kHelp, kVersion };
  Action action = Action::kRun;
  bool console = false;
  std::string config;    // empty: ConfigB2.ini beside the executable
  std::string settings;  // empty: Lumaret.ini beside the configuration file
  std::string device;    // a form of link/line_device.h; empty: [link] device=, else the port
                         // number of ConfigB2.ini
};

// Arguments without the program's name. Fails on an unknown option or a missing value.
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace lumaret

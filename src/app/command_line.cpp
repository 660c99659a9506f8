#include "app/command_line.h"

namespace lumaret {

Result<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  int actions = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string* value = nullptr;
    if (argument == "--console") {
      line.console = true;
    } else if (argument == "--config") {
      value = &line.config;
    } else if (argument == "--settings") {
      value = &line.settings;
    } else if (argument == "--device") {
      value = &line.device;
    } else if (argument == "--list-ports") {
      line.action = CommandLine::Action::kListPorts;
      ++actions;
    } else if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::kHelp;
      ++actions;
    } else if (argument == "--version") {
      line.action = CommandLine::Action::kVersion;
      ++actions;
    } else {
      return Error{"unknown argument \"" + argument + "\""};
    }
    if (value != nullptr) {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty())
        return Error{argument + " needs a value"};
      *value = arguments[++i];
    }
  }
  if (actions > 1) return Error{"--list-ports, --help and --version exclude each other"};
  return line;
}

std::string UsageText() {
  return "Usage: lumaret [--console] [--config FILE] [--settings FILE] [--device PATH|pty]\n"
         "       lumaret --list-ports | --help | --version\n"
         "\n"
         "Serves web pages to a handheld over a serial line.\n"
         "\n"
         "  --console        log to standard output instead of a window (the default without a\n"
         "                   display)\n"
         "  --config FILE    the five-line configuration (default: ConfigB2.ini beside the\n"
         "                   program)\n"
         "  --settings FILE  the settings (default: Lumaret.ini beside the configuration)\n"
         "  --device PATH    the serial device, instead of the port number of the configuration;\n"
         "                   \"pty\" makes a pseudo-terminal and logs the path of its other side\n"
         "  --list-ports     print the serial ports of this system\n"
         "  --help           print this text\n"
         "  --version        print the version\n";
}

std::string VersionText() { return "Lumaret beta 2\n"; }

}  // namespace lumaret

/*
 * Turns the argument list into a CommandLine or an Error, and supplies the help and version texts.
 * Parsing goes left to right and stops at the first unknown argument or missing value; whether the
 * actions conflict is decided only after the whole list has been read.
 */
#include "app/command_line.h"

#include "app/install_paths.h"
#include "common/version.h"

namespace lumaret {

Result<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // Counts occurrences, not kinds, so "--help --help" gives 2 and is refused like "--help
  // --version".
  int actions = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Stays null for options without a value; otherwise it points at the field of line that the
    // shared code below fills.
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
      // An empty value is refused like a missing one, so an empty field in the result means the
      // option was not given, unless CommandLine sets its own default.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty())
        return Error{argument + " needs a value"};
      *value = arguments[++i];
    }
  }
  if (actions > 1) return Error{"--list-ports, --help and --version exclude each other"};
  return line;
}

// The folder is joined in from kSystemConfigFolder, so the help follows that constant.
std::string UsageText() {
  return "Usage: lumaret [--console] [--config FILE] [--settings FILE] [--device DEVICE]\n"
         "       lumaret --list-ports | --help | --version\n"
         "Serves web pages to a handheld over a serial line.\n"
         "\n"
         "      --console        log to standard output instead of a window\n"
         "      --config FILE    the five-line configuration; no other place is tried\n"
         "      --settings FILE  the settings (default: Lumaret.ini beside ConfigB2.ini)\n"
         "      --device DEVICE  the line, instead of line 1 of ConfigB2.ini: a serial device\n"
         "                       PATH; \"pty\" or \"pty:PATH\": a pseudo-terminal (with a link\n"
         "                       at PATH); \"tcp:HOST:PORT\": a serial server's TCP port;\n"
         "                       \"listen:[ADDRESS:]PORT\": one handheld at a time (127.0.0.1\n"
         "                       unless ADDRESS is given)\n"
         "      --list-ports     print the serial ports of this system and exit\n"
         "  -h, --help           print this help and exit\n"
         "      --version        print the version and exit\n"
         "\n"
         "Without --config, ConfigB2.ini is looked for beside the program, then in\n"
         "$XDG_CONFIG_HOME/lumaret (~/.config/lumaret), then in " +
         std::string(kSystemConfigFolder) +
         ".\n"
         "Without a display, the log goes to standard output as with --console.\n";
}

std::string VersionText() { return VersionLine("lumaret"); }

}  // namespace lumaret

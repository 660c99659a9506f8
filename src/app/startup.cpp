#include "app/startup.h"

#include <cerrno>
#include <filesystem>
#include <optional>

#include "app/platform.h"
#include "common/text8.h"
#include "common/work_files.h"

namespace lumaret {
namespace {

StartupFailure Failed(std::string_view reason) { return {kExitFailure, CannotStart(reason), {}}; }

// A program that cannot run is not a start-up failure: the requests that need it get the
// failure page, and the warning says why ahead of them.
void WarnAboutProgram(StartupPlan& plan, const char* role, const std::string& path, int line) {
  if (Status usable = CheckProgram(path); !usable)
    plan.warnings.push_back("WARNING: the " + std::string(role) + " \"" + path + "\" (line " +
                            std::to_string(line) + " of " + plan.configPath +
                            ") cannot be run: " + usable.error());
}

// Makes the work folder when it is missing; an empty line 4 asks for a folder of its own.
std::optional<StartupFailure> PrepareWorkFolder(StartupPlan& plan, const Places& places) {
  std::string& WorkFolder = plan.config.WorkFolder;
  if (WorkFolder.empty()) {
    Result<std::string> automatic = AutomaticWorkFolder(plan.device, places, ProcessId());
    if (!automatic) return Failed(plan.configPath + ": " + automatic.error());
    WorkFolder = *automatic;
    plan.workFolderChosen = true;
  }
  plan.workFilesFolder = WorkFilesFolder(WorkFolder);
  if (!WorkFolder.ends_with('/')) {
    const std::string last = WorkFolder.substr(WorkFolder.rfind('/') + 1);
    plan.warnings.push_back("WARNING: the work folder \"" + WorkFolder + "\" (line 4 of " +
                            plan.configPath + ") does not end with \"/\": the work files go to " +
                            plan.workFilesFolder + " with names such as " + last +
                            std::string(kResponseFile));
  }
  Result<bool> created = CreateFolders(plan.workFilesFolder);
  if (!created)
    return Failed("work folder " + plan.workFilesFolder + " (line 4 of " + plan.configPath +
                  ": \"" + WorkFolder + "\"): " + created.error());
  plan.workFolderCreated = *created;
  if (Status folder = CheckWorkFolder(WorkFolder, plan.configPath); !folder)
    return Failed(folder.error());
  Result<WorkFolderLock> lock = LockWorkFolder(WorkFolder);
  if (!lock) return Failed(lock.error());
  plan.workFolderLock = std::move(*lock);
  if (Result<int> leftovers = RemoveLeftoverWorkFiles(WorkFolder); !leftovers)
    plan.warnings.push_back("WARNING: " + leftovers.error());
  // A pseudo-terminal of the proxy's own gets a folder named after this process, which no later
  // run uses again.
  if (plan.workFolderChosen && plan.device == kPtyDevice)
    plan.workFolderLock.RemoveFolderOnRelease(WorkFolder);
  return std::nullopt;
}

// A pseudo-terminal of the proxy's own is locked in a folder of the user's alone
// (LineLockFolder), made here when it is missing and checked as the work folder is.
std::optional<StartupFailure> PrepareLineLockFolder(const std::string& folder) {
  if (folder.empty())
    return Failed(
        "neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME nor HOME names a folder for the line's lock");
  const std::string named = "the folder of the line's lock " + folder;
  if (Result<bool> created = CreateFolders(folder); !created)
    return Failed(named + ": " + created.error());
  if (Status checked = CheckOwnFolder(folder, named, ": another user could plant a lock there");
      !checked)
    return Failed(checked.error());
  return std::nullopt;
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

Result<StartupPlan, StartupFailure> PlanStartup(const CommandLine& line,
                                                const std::string& programFolder,
                                                const Places& places) {
  StartupPlan plan;
  Result<std::string> located = LocateConfiguration(line.config, programFolder, places);
  if (!located) return Failed(located.error());
  plan.configPath = std::move(*located);
  Result<Configuration> config = ReadConfiguration(plan.configPath);
  if (!config) return Failed(config.error());
  plan.config = std::move(*config);

  // Read first, as it may name the device and so make the port number of line 1 moot.
  plan.settingsPath =
      line.settings.empty()
          ? (std::filesystem::path(FolderOf(plan.configPath)) / kSettingsFileName).string()
          : line.settings;
  Result<Settings> settings = ReadSettings(plan.settingsPath, !line.settings.empty());
  if (!settings) return Failed(settings.error());
  plan.settings = std::move(*settings);

  // The order of the steps of the configuration file: the port number (line 1) comes before the
  // protocol (line 5), the device and the work folder after both.
  if (!line.device.empty()) {
    plan.device = line.device;
  } else if (!plan.settings.device.empty()) {
    plan.device = plan.settings.device;
  } else if (plan.config.CommPort && *plan.config.CommPort >= 1) {
    plan.device = DeviceForPort(*plan.config.CommPort);
  } else {
    return Failed("line 1 of " + plan.configPath + " (\"" + plan.config.portLine +
                  "\") is not a serial port number from 1 to 32767");
  }

  const std::optional<bool> Protocol19 = Protocol19FromLine(plan.config.protocolLine);
  if (!Protocol19) {
    return StartupFailure{
        kExitInvalidProtocol, kInvalidProtocolMessage,
        "line 5 of " + plan.configPath + " reads \"" + Windows1250ToUtf8(plan.config.protocolLine) +
            "\"; the protocol must be \"" + kProtocol11 + "\" or \"" + kProtocol19 + "\""};
  }
  plan.Protocol19 = *Protocol19;

  Result<LineDevice> named = ParseLineDevice(plan.device);
  if (!named) return Failed("device " + plan.device + ": " + named.error());
  plan.line = std::move(*named);
  plan.line.lockFolder = LineLockFolder(places);
  if (plan.line.kind == LineDevice::Kind::kPath) {
    if (Status kind = CheckDeviceKind(plan.line.path); !kind) return Failed(kind.error());
  }

  if (auto failure = PrepareWorkFolder(plan, places)) return *failure;
  if (plan.line.kind == LineDevice::Kind::kPty) {
    if (auto failure = PrepareLineLockFolder(plan.line.lockFolder)) return *failure;
  }
  WarnAboutProgram(plan, "downloader", plan.config.DownloaderPath, 2);
  WarnAboutProgram(plan, "image converter", plan.config.ConverterPath, 3);
  return plan;
}

std::string DeviceOpenHint(int systemError) {
  if (systemError == EACCES || systemError == EPERM) return " (is the user in the dialout group?)";
  if (systemError == ENOENT) return " (lumaret --list-ports lists this system's ports)";
  return {};
}

std::optional<std::string> WorkFolderLine(const StartupPlan& plan) {
  if (plan.workFolderCreated) return "WORK FOLDER: " + plan.workFilesFolder + " (created)";
  if (plan.workFolderChosen) return "WORK FOLDER: " + plan.workFilesFolder;
  return std::nullopt;
}

}  // namespace lumaret

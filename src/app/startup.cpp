#include "app/startup.h"

#include <filesystem>

#include "app/platform.h"

namespace lumaret {
namespace {

StartupFailure Failed(std::string message) { return {kExitFailure, std::move(message)}; }

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

std::variant<StartupPlan, StartupFailure> PlanStartup(const CommandLine& line,
                                                      const std::string& programFolder) {
  StartupPlan plan;
  plan.configPath = line.config.empty()
                        ? (std::filesystem::path(programFolder) / kConfigFileName).string()
                        : line.config;
  Result<Configuration> config = ReadConfiguration(plan.configPath);
  if (!config) return Failed("Cannot start: " + config.error());
  plan.config = std::move(*config);

  const std::optional<bool> Protocol19 = Protocol19FromLine(plan.config.ProtocolLine);
  if (!Protocol19) return StartupFailure{kExitInvalidProtocol, kInvalidProtocolMessage};
  plan.Protocol19 = *Protocol19;

  plan.settingsPath =
      line.settings.empty()
          ? (std::filesystem::path(FolderOf(plan.configPath)) / kSettingsFileName).string()
          : line.settings;
  Result<Settings> settings = ReadSettings(plan.settingsPath, !line.settings.empty());
  if (!settings) return Failed("Cannot start: " + settings.error());
  plan.settings = std::move(*settings);

  if (Status folder = CheckWorkFolder(plan.config.WorkFolder); !folder)
    return Failed("Cannot start: " + folder.error());

  if (!line.device.empty()) {
    plan.device = line.device;
  } else if (!plan.settings.device.empty()) {
    plan.device = plan.settings.device;
  } else if (plan.config.CommPort && *plan.config.CommPort >= 1) {
    plan.device = DeviceForPort(*plan.config.CommPort);
  } else {
    return Failed("Cannot start: line 1 of " + plan.configPath + " (\"" + plan.config.PortLine +
                  "\") is not a serial port number from 1 to 32767");
  }
  if (plan.device != kPtyDevice) {
    if (Status kind = CheckDeviceKind(plan.device); !kind)
      return Failed("Cannot start: " + kind.error());
  }
  return plan;
}

}  // namespace lumaret

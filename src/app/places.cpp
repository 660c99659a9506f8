#include "app/places.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/configuration.h"
#include "app/install_paths.h"
#include "link/line_device.h"

namespace lumaret {
namespace {

constexpr char kOwnFolder[] = "lumaret";
constexpr char kDevFolder[] = "/dev/";

std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string XdgHome(const char* variable, const std::string& home, const char* fallback) {
  std::string folder = AbsoluteVariable(variable);
  if (folder.empty() && !home.empty()) folder = home + "/" + fallback;
  return folder;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

// "/dev/ttyUSB0" is "ttyUSB0"; every other device text keeps letters, digits, '.', '-' and '_'
// and has '_' for the rest, so that it names one folder and never climbs out of it.
std::string LineName(const std::string& device, long processId) {
  if (device == kPtyDevice) return "pty-" + std::to_string(processId);
  std::string_view text = device;
  if (text.starts_with(kDevFolder)) text.remove_prefix(sizeof kDevFolder - 1);
  std::string name;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    name += plain ? c : '_';
  }
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "line" + name;
  return name;
}

// The runtime folder when it is a folder, else the cache folder; empty when neither is named.
std::string UserFolder(const Places& places) {
  std::error_code error;
  const bool runtime =
      !places.runtimeDir.empty() && std::filesystem::is_directory(places.runtimeDir, error);
  return runtime ? places.runtimeDir : places.cacheHome;
}

}  // namespace

Places PlacesFromEnvironment() {
  const std::string home = AbsoluteVariable("HOME");
  Places places;
  places.configHome = XdgHome("XDG_CONFIG_HOME", home, ".config");
  places.cacheHome = XdgHome("XDG_CACHE_HOME", home, ".cache");
  places.runtimeDir = AbsoluteVariable("XDG_RUNTIME_DIR");
  places.systemConfigFolder = kSystemConfigFolder;
  if (std::string service = AbsoluteVariable("RUNTIME_DIRECTORY");
      service.find(':') == std::string::npos)
    places.serviceFolder = std::move(service);
  return places;
}

std::vector<std::string> ConfigCandidates(const std::string& configOption,
                                          const std::string& programFolder, const Places& places) {
  if (!configOption.empty()) return {configOption};
  std::vector<std::string> candidates{Joined(programFolder, kConfigFileName)};
  if (!places.configHome.empty())
    candidates.push_back(Joined(Joined(places.configHome, kOwnFolder), kConfigFileName));
  if (!places.systemConfigFolder.empty())
    candidates.push_back(Joined(places.systemConfigFolder, kConfigFileName));
  return candidates;
}

Result<std::string> LocateConfiguration(const std::string& configOption,
                                        const std::string& programFolder, const Places& places) {
  const std::vector<std::string> candidates = ConfigCandidates(configOption, programFolder, places);
  // A file named on the command line is the only one: reading it tells why it cannot be read.
  if (!configOption.empty()) return candidates.front();
  std::string tried;
  for (const std::string& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
    tried += (tried.empty() ? "" : ", ") + candidate;
  }
  return Error{std::string("no ") + kConfigFileName + " found; looked for " + tried +
               ". Copy the sample " + Joined(kSampleFolder, kConfigFileName) + ".sample (config/" +
               kConfigFileName +
               ".sample in the source tree) to one of these places, or name a file with "
               "--config FILE"};
}

Result<std::string> AutomaticWorkFolder(const std::string& device, const Places& places,
                                        long processId) {
  std::error_code error;
  if (!places.serviceFolder.empty() && device != kPtyDevice &&
      std::filesystem::is_directory(places.serviceFolder, error))
    return Joined(places.serviceFolder, "");
  const std::string base = UserFolder(places);
  if (base.empty())
    return Error{
        "line 4 (the work folder) is empty, and neither XDG_RUNTIME_DIR nor "
        "XDG_CACHE_HOME nor HOME names a folder to keep the work files in"};
  return Joined(Joined(base, kOwnFolder), LineName(device, processId)) + "/";
}

std::string LineLockFolder(const Places& places) {
  const std::string base = UserFolder(places);
  // Joined by hand: a base named with a trailing '/' keeps it, as the lock's messages show it.
  return base.empty() ? std::string() : base + "/" + kOwnFolder;
}

}  // namespace lumaret

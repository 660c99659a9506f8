// Where start-up looks for ConfigB2.ini, the work folder it picks when line 4 is empty (one per
// user and serial line, so that two users or two services never share one), and the folder of
// the line locks, which start-up hands to the line.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace lumaret {

// The folders of the XDG base-directory rules (a value that is not an absolute path counts as
// unset), and the system-wide configuration folder.
struct Places {
  std::string configHome;  // $XDG_CONFIG_HOME, else $HOME/.config; empty when neither is set
  std::string cacheHome;   // $XDG_CACHE_HOME, else $HOME/.cache; empty when neither is set
  std::string runtimeDir;  // $XDG_RUNTIME_DIR; empty when unset
  std::string systemConfigFolder;
  // $RUNTIME_DIRECTORY, the folder systemd made for this service (RuntimeDirectory=) when it
  // names one; empty when unset or a list.
  std::string serviceFolder;
};

Places PlacesFromEnvironment();

// The files tried, in order: the file of --config alone, when one is given; else ConfigB2.ini
// beside the program, in the user's configuration folder ("lumaret/" in it) and in the system's.
std::vector<std::string> ConfigCandidates(const std::string& configOption,
                                          const std::string& programFolder, const Places& places);

// The first candidate that exists. Without one, the error names every place tried and the sample.
Result<std::string> LocateConfiguration(const std::string& configOption,
                                        const std::string& programFolder, const Places& places);

// The work folder, with its trailing separator, for an empty line 4: the service's own folder,
// which is its line's alone; else "lumaret/" + the line's name in the runtime folder, else in
// the cache folder. The line's name is the device's file name ("ttyUSB0"); a pseudo-terminal of
// the proxy's own is "pty-" + the process id, since every run makes another one, and never gets
// the service's folder.
Result<std::string> AutomaticWorkFolder(const std::string& device, const Places& places,
                                        long processId);

// Where the line locks live (link/tty.h): "lumaret" in the runtime folder, else in the cache
// folder, as the work folders are; no other user can write there, so none can plant a lock.
// Empty when the places name neither.
std::string LineLockFolder(const Places& places);

}  // namespace lumaret

// The optional settings file "Lumaret.ini" (QSettings INI form): what this implementation adds to
// the five-line configuration. Every key has a default; an unknown key or a value that cannot be
// used leaves one warning and the default, never a failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "common/result.h"
#include "fetch/url_resolver.h"
#include "link/request_intake.h"
#include "link/serial_line.h"  // kDefaultBaud
#include "pipeline/send_doc.h"

namespace lumaret {

inline constexpr char kSettingsFileName[] = "Lumaret.ini";
inline constexpr std::chrono::seconds kDefaultDownloaderTimeout{120};
inline constexpr std::chrono::seconds kDefaultConverterTimeout{60};
inline constexpr std::chrono::seconds kDefaultLineTimeout{30};
inline constexpr std::chrono::seconds kDefaultPromptTimeout{120};
// A limit above a day is surely a typing error, and keeps every product in milliseconds in range.
inline constexpr std::chrono::seconds kMaxLimit{24 * 60 * 60};
// Above every rate a serial port offers; larger numbers are typing errors.
inline constexpr std::int32_t kMaxBaud = 16'000'000;
inline constexpr char kDefaultHome[] = "https://lumaret.invalid/";
// [limits] max_body: from 1 KiB (smaller refuses every real page) to 1 GiB (a page's
// conversion holds a few copies of it in memory).
inline constexpr std::int64_t kMinMaxBody = 1024;
inline constexpr std::int64_t kMaxMaxBody = std::int64_t{1024} * 1024 * 1024;

struct Settings {
  std::string device;  // [link] device=; empty: the port number of ConfigB2.ini decides
  std::int32_t baud = kDefaultBaud;
  ShortcutHosts shortcuts = DefaultShortcutHosts();
  std::chrono::seconds downloaderTimeout = kDefaultDownloaderTimeout;
  std::chrono::seconds converterTimeout = kDefaultConverterTimeout;
  std::chrono::seconds lineTimeout = kDefaultLineTimeout;
  std::chrono::seconds promptTimeout = kDefaultPromptTimeout;  // [limits] prompt_timeout=
  std::string home = kDefaultHome;  // [app] home=, the banner's third line
  ReadingSettings reading;          // [convert] reading= (on/off) and charset=
  PageModes pageModes;              // [convert] lean=, article= (on/off), [limits] article_max=
  std::string logFile;              // [app] log_file=; empty: no copy of the log is kept
  bool continuation = false;        // [convert] continuation=on: long text pages in parts
  std::uintmax_t maxBody = kDefaultMaxBody;      // [limits] max_body=, in bytes
  std::vector<std::string> downloaderArguments;  // [fetch] arguments=, split at blanks
  // One line for each unknown key or unusable value, in the order of the keys' names.
  std::vector<std::string> warnings;
};

// Reads the settings file. A file that does not exist gives the defaults when it is optional
// (the default one beside ConfigB2.ini) and fails, naming it, when it was named on the command
// line. A file that cannot be read or parsed gives a warning and what could be read.
Result<Settings> ReadSettings(const std::string& path, bool mustExist);

// The parts of the settings and the configuration that each subsystem takes.
FetchSettings MakeFetchSettings(const Configuration& config, bool Protocol19,
                                const Settings& settings);
PictureSettings MakePictureSettings(const Configuration& config, const Settings& settings);
IntakeSettings MakeIntakeSettings(const Settings& settings);
PipelineSettings MakePipelineSettings(const Configuration& config, bool Protocol19,
                                      const Settings& settings);

}  // namespace lumaret

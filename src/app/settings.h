// The optional settings file "Lumaret.ini" (QSettings INI form): what this implementation adds to
// the five-line configuration. Its keys, defaults and ranges are the rows of
// common/settings_table.h; an unknown key or a value that cannot be used leaves one warning and
// the default, never a failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "common/result.h"
#include "common/settings_table.h"
#include "fetch/url_resolver.h"
#include "link/request_intake.h"
#include "pipeline/send_doc.h"

namespace lumaret {

inline constexpr char kSettingsFileName[] = "Lumaret.ini";

// [fetch] arguments= as the table's default text gives them.
std::vector<std::string> DefaultDownloaderArguments();

struct Settings {
  std::string device;  // [link] device=; empty: the port number of ConfigB2.ini decides
  std::int32_t baud = kDefaultBaud;
  ShortcutHosts shortcuts = DefaultShortcutHosts();
  std::chrono::seconds downloaderTimeout = kDefaultDownloaderTimeout;
  std::chrono::seconds converterTimeout = kDefaultConverterTimeout;
  std::chrono::seconds lineTimeout = kDefaultLineTimeout;
  std::chrono::seconds promptTimeout = kDefaultPromptTimeout;  // [limits] prompt_timeout=
  std::string home{kDefaultHome};  // [app] home=, the banner's third line
  ReadingSettings reading;         // [convert] reading= (on/off) and charset=
  PageModes pageModes;             // [convert] lean=, article= (on/off), [limits] article_max=,
                                   // tree_memory=, tree_time=
  std::string logFile;             // [app] log_file=; empty: no copy of the log is kept
  bool continuation = false;       // [convert] continuation=on: long text pages in parts
  bool shortLinks = false;         // [convert] short_links=on: links of lean pages as tokens
  std::uintmax_t maxBody = kDefaultMaxBody;  // [limits] max_body=, in bytes
  // [fetch] arguments=, split at blanks; the default is the row's text, split the same way.
  std::vector<std::string> downloaderArguments = DefaultDownloaderArguments();
  std::string userAgent;       // [fetch] user_agent=; empty: the protocol's own agent
  std::string acceptLanguage;  // [fetch] accept_language=; empty: no such header
  bool cookies = false;        // [fetch] cookies=on: cookies kept in the work folder
  bool refusals = false;       // [fetch] refusals=on: bot walls named, archive links
  // [bookmarks] NAME=URL, in the order of their names, in Windows-1250 as the pages are.
  std::vector<Bookmark> bookmarks;
  // One line for each unknown key or unusable value, in the order of the keys' names.
  std::vector<std::string> warnings;

  bool operator==(const Settings&) const = default;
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

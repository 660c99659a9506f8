// What the rows of common/settings_table.h become for people: the sample settings file, the
// README's table of keys and the manual page's SETTINGS section. The README and the manual page
// are written between two marker lines; the rest of them is left as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace lumaret {

// The files made, relative to the source folder.
inline constexpr char kSampleSettingsPath[] = "config/Lumaret.ini.sample";
inline constexpr char kReadmePath[] = "README.md";
inline constexpr char kManPagePath[] = "dist/man/lumaret.1.in";

std::string SampleSettingsFile();
std::string ReadmeSettingsTable();
std::string ManPageSettingsSection();

// File with the lines strictly between the line that holds begin and the next line that holds
// end replaced by made; fails, naming what is missing, when a marker is absent.
Result<std::string> Spliced(std::string_view file, std::string_view begin, std::string_view end,
                            std::string_view made);

struct MadeFile {
  std::string path;  // relative to the source folder
  std::string text;  // what it should hold
};

// The three files as the table makes them, from the README and manual page in sourceDir.
Result<std::vector<MadeFile>> MadeSettingsFiles(const std::string& sourceDir);

}  // namespace lumaret

// The five-line configuration file "ConfigB2.ini": the serial port number, the downloader's and
// the converter's paths, the work folder and the link protocol. Values are whole lines of 8-bit
// text: nothing is trimmed, and the protocol line is compared exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

inline constexpr char kConfigFileName[] = "ConfigB2.ini";
inline constexpr char kInvalidProtocolMessage[] =
    "Invalid protocol chosen! Check your ConfigB2.ini file.";
inline constexpr int kConfigLineCount = 5;
// The two values line 5 may hold.
inline constexpr char kProtocol11[] = "1.1";
inline constexpr char kProtocol19[] = "1.9";

struct Configuration {
  std::string portLine;  // line 1 as written
  // Line 1 by the lenient number reading, brought to 16 bits; empty when it does not fit.
  std::optional<std::int16_t> CommPort;
  std::string DownloaderPath;
  std::string ConverterPath;
  std::string WorkFolder;
  std::string protocolLine;  // line 5 as written
};

// Splits the file's bytes into its first five lines (CR LF, CR alone or LF alone ends a line).
// Fails when there are fewer than five; fileName only names the file in that message.
Result<Configuration> ParseConfiguration(std::string_view bytes, std::string_view fileName);

// Reads and parses the file; a file that cannot be read fails with the system's reason.
Result<Configuration> ReadConfiguration(const std::string& path);

// "1.1" gives false, "1.9" gives true, every other line (blanks included) nothing.
std::optional<bool> Protocol19FromLine(std::string_view line);

}  // namespace lumaret

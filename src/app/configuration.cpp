#include "app/configuration.h"

#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "common/text8.h"

namespace lumaret {

Result<Configuration> ParseConfiguration(std::string_view bytes, std::string_view fileName) {
  std::string lines[kConfigLineCount];
  int count = 0;
  std::size_t pos = 0;
  // A line end at the very end of the file does not start another line.
  while (count < kConfigLineCount && pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    lines[count++] = std::string(bytes.substr(pos, end - pos));
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;  // LF alone, or the LF of CR LF
  }
  if (count < kConfigLineCount) {
    std::ostringstream message;
    message << fileName << " holds " << count << " line" << (count == 1 ? "" : "s") << ", "
            << kConfigLineCount << " are needed (serial port number, downloader, image converter, "
            << "work folder, protocol)";
    return Error{message.str()};
  }
  Configuration config;
  config.portLine = lines[0];
  config.CommPort = RoundHalfEven<std::int16_t>(ReadLenientNumber(lines[0]));
  config.DownloaderPath = lines[1];
  config.ConverterPath = lines[2];
  config.WorkFolder = lines[3];
  config.protocolLine = lines[4];
  return config;
}

Result<Configuration> ReadConfiguration(const std::string& path) {
  const Result<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return Error{"cannot open " + path + ": " + bytes.error()};
  return ParseConfiguration(*bytes, path);
}

std::optional<bool> Protocol19FromLine(std::string_view line) {
  if (line == kProtocol11) return false;
  if (line == kProtocol19) return true;
  return std::nullopt;
}

}  // namespace lumaret

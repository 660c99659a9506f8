// A process runner that plays the downloader and the converter: it records every command and
// writes the files a real run would leave.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "process/process_runner.h"

namespace lumaret {

class ScriptedRunner : public ProcessRunner {
 public:
  static constexpr const char* kDownloader = "/scripted/downloader";
  static constexpr const char* kConverter = "/scripted/converter";

  // What the downloader saves (status line, headers, blank line, body); nothing when empty.
  std::vector<std::string> responses;  // one per call, the last one repeats
  // What the converter writes as the picture; nothing when unset.
  std::optional<std::string> picture;
  std::vector<Command> calls;

  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds) override {
    calls.push_back(command);
    if (command.Program == kDownloader) {
      const std::string prefix = "--output-document=";
      for (const auto& argument : command.Arguments) {
        if (argument.rfind(prefix, 0) != 0) continue;
        const std::size_t index = std::min(m_downloads++, responses.size() - 1);
        if (!responses.empty() && !responses[index].empty()) {
          std::ofstream(argument.substr(prefix.size()), std::ios::binary) << responses[index];
        }
      }
    } else if (command.Program == kConverter && picture && !command.Arguments.empty()) {
      std::ofstream(command.Arguments.back(), std::ios::binary) << *picture;
    }
    RunOutcome outcome;
    outcome.exitCode = 0;
    return outcome;
  }

 private:
  std::size_t m_downloads = 0;
};

inline std::string HttpResponse(const std::string& contentType, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace lumaret

// Plays the outside programs (the downloader, the image converter) without starting any: every
// command is recorded with its time limit, and the program "runs" as told. By default a
// downloader (a command with an "--output-document=" argument) saves the next of `responses`
// as its response file and a converter writes `picture` as its last argument; an `action`, when
// set, plays the program instead and its result is the run's outcome.
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/process_runner.h"

namespace lumaret::support {

class FakeRunner : public ProcessRunner {
 public:
  using Action = std::function<RunOutcome(const Command&)>;
  static constexpr const char* kDownloader = "/fake/downloader";
  static constexpr const char* kConverter = "/fake/converter";

  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override {
    calls.push_back(command);
    limits.push_back(limit);
    if (action) return action(command);
    if (const std::optional<std::string> file = ResponseFile(command)) {
      const std::size_t index = std::min(m_downloads++, responses.size() - 1);
      if (!responses.empty() && !responses[index].empty())
        std::ofstream(*file, std::ios::binary) << responses[index];
    } else if (picture && !command.arguments.empty()) {
      std::ofstream(command.arguments.back(), std::ios::binary) << *picture;
    }
    return Ended();
  }

  // A run that ended by itself with exitCode.
  static RunOutcome Ended(int exitCode = 0) {
    RunOutcome outcome;
    outcome.exitCode = exitCode;
    return outcome;
  }
  // An action that writes bytes as the command's last argument and ends with exitCode.
  static Action Writes(std::string bytes, int exitCode = 0) {
    return [bytes = std::move(bytes), exitCode](const Command& command) {
      std::ofstream(command.arguments.back(), std::ios::binary) << bytes;
      return Ended(exitCode);
    };
  }
  // The file an "--output-document=" argument names.
  static std::optional<std::string> ResponseFile(const Command& command) {
    constexpr std::string_view kOption = "--output-document=";
    for (const std::string& argument : command.arguments)
      if (argument.starts_with(kOption)) return argument.substr(kOption.size());
    return std::nullopt;
  }

  std::vector<std::string> responses;  // one per download, the last one repeats; "": no file
  std::optional<std::string> picture;
  Action action;
  std::vector<Command> calls;
  std::vector<std::chrono::milliseconds> limits;

 private:
  std::size_t m_downloads = 0;
};

// A response file as the downloader saves it: status line, headers, blank line, body.
inline std::string HttpResponse(const std::string& contentType, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace lumaret::support

// Helpers for the fetch tests: a scoped work folder, whole-file reading and writing, a log that
// keeps its lines, and a process runner that plays a downloader without starting one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/operator_log.h"
#include "process/process_runner.h"

namespace lumaret::testing {

class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumaret-fetch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  // The folder with its separator, as the work folder setting is written.
  std::string folder() const { return m_path.string() + "/"; }

 private:
  std::filesystem::path m_path;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes an executable script.
inline std::string WriteScript(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, text);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

class RecordingLog : public OperatorLog {
 public:
  std::vector<std::string> lines;
  void AppendToLog(std::string_view What) override { lines.emplace_back(What); }
  void Clear() override { lines.clear(); }
  bool Has(std::string_view start) const {
    for (const std::string& line : lines) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
};

// Records every command and answers with the given outcome after running `act` (which plays
// the downloader, e.g. by writing the response file).
class FakeProcessRunner : public ProcessRunner {
 public:
  std::vector<Command> commands;
  std::vector<std::chrono::milliseconds> limits;
  RunOutcome outcome;
  std::function<void(const Command&)> act;

  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override {
    commands.push_back(command);
    limits.push_back(limit);
    if (act) act(command);
    return outcome;
  }
};

}  // namespace lumaret::testing

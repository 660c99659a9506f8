// The child side of modShellAndWait. The program is executed with the caller's bytes exactly:
// Qt would pass its arguments through UTF-8, which turns every Windows-1250 letter of a URL
// into U+FFFD. The child also leads its own process group, so that a time-out kills whatever
// the program started. The platform's form lives in child_process_<platform>.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumaret {

// A program and its arguments as the C strings exec wants, prepared before the fork.
class RawCommandLine {
 public:
  RawCommandLine(const std::string& program, const std::vector<std::string>& arguments);
  RawCommandLine(const RawCommandLine&) = delete;
  RawCommandLine& operator=(const RawCommandLine&) = delete;
  char* const* argv() const { return m_argv.data(); }

 private:
  std::vector<std::string> m_storage;
  std::vector<char*> m_argv;
};

// Runs in the child between fork and exec: enters its own process group and executes the
// command. Returns only when that exec failed; the caller's own exec then reports the reason.
void ExecInChild(const RawCommandLine& command);

// Kills the whole group led by pid; nothing happens when it has already gone.
void KillProcessGroup(std::int64_t pid);

}  // namespace lumaret

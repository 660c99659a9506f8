// The child side of modShellAndWait. The program is executed with the caller's bytes exactly:
// Qt would pass its arguments through UTF-8, which turns every Windows-1250 letter of a URL
// into U+FFFD. The child also leads its own process group, so that a time-out kills whatever
// the program started. The platform's form lives in child_process_<platform>.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumaret {

// A program, its arguments and its environment as the C strings exec wants, prepared before the
// fork (the child may not allocate). environment holds "NAME=VALUE" entries that replace or add
// to the inherited ones; with none, the child inherits the environment as it is.
class RawCommandLine {
 public:
  RawCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {});
  RawCommandLine(const RawCommandLine&) = delete;
  RawCommandLine& operator=(const RawCommandLine&) = delete;
  char* const* argv() const { return m_argv.data(); }
  // nullptr: inherit.
  char* const* envp() const { return m_envp.empty() ? nullptr : m_envp.data(); }

 private:
  std::vector<std::string> m_storage;
  std::vector<char*> m_argv;
  std::vector<std::string> m_environment;
  std::vector<char*> m_envp;
};

// Runs in the child between fork and exec: enters its own process group and executes the
// command. Returns only when that exec failed; the caller's own exec then reports the reason.
void ExecInChild(const RawCommandLine& command);

// Kills the whole group led by pid; nothing happens when it has already gone.
void KillProcessGroup(std::int64_t pid);

}  // namespace lumaret

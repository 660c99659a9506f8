// The child side of modShellAndWait. The program is executed with the caller's bytes exactly:
// Qt would pass its arguments through UTF-8, which turns every Windows-1250 letter of a URL
// into U+FFFD. The child leads its own process group, so that whatever the program starts can
// be ended with it, and it dies with Lumaret however Lumaret ends. The form is Linux's
// (execvpe, PR_SET_PDEATHSIG), in child_process_linux.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumaret {

// A program, its arguments and its environment as the C strings exec wants, and what the child
// sets up before the exec, all prepared before the fork (the child may not allocate).
// environment holds "NAME=VALUE" entries that replace or add to the inherited ones; with none,
// the child inherits the environment as it is.
class RawCommandLine {
 public:
  RawCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, std::uintmax_t maxFileBytes);
  RawCommandLine(const RawCommandLine&) = delete;
  RawCommandLine& operator=(const RawCommandLine&) = delete;
  char* const* argv() const { return m_argv.data(); }
  // nullptr: inherit.
  char* const* envp() const { return m_envp.empty() ? nullptr : m_envp.data(); }
  std::uintmax_t maxFileBytes() const { return m_maxFileBytes; }
  std::int64_t parent() const { return m_parent; }

 private:
  std::vector<std::string> m_storage;
  std::vector<char*> m_argv;
  std::vector<std::string> m_environment;
  std::vector<char*> m_envp;
  std::uintmax_t m_maxFileBytes;
  std::int64_t m_parent;
};

// Runs in the child between fork and exec: enters its own process group, arranges to die with
// its parent, restores the signals Lumaret ignores, takes its file size limit and executes the
// command. Returns only when that exec failed; the caller's own exec then reports the reason.
void ExecInChild(const RawCommandLine& command);

// Makes this process the one that inherits the orphans of its children, so that what a program
// leaves behind when it ends can still be ended and reaped here.
void AdoptOrphans();

enum class GroupSignal { kTerminate, kKill };

// Sends the signal to the whole group led by pid; nothing happens when the group has gone.
void SignalProcessGroup(std::int64_t pid, GroupSignal signal);

// Reaps the group's members that have ended, then tells whether any is left. Only for a group
// whose leader has already been reaped: this must not take the leader from its own waiter.
bool ProcessGroupLeft(std::int64_t pid);

}  // namespace lumaret

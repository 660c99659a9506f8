#include "fetch/child_process.h"

#include <signal.h>
#include <unistd.h>

namespace lumaret {

RawCommandLine::RawCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments) {
  m_storage.reserve(arguments.size() + 1);
  m_storage.push_back(program);
  m_storage.insert(m_storage.end(), arguments.begin(), arguments.end());
  m_argv.reserve(m_storage.size() + 1);
  for (std::string& text : m_storage) m_argv.push_back(text.data());
  m_argv.push_back(nullptr);
}

void ExecInChild(const RawCommandLine& command) {
  ::setpgid(0, 0);
  ::execvp(command.argv()[0], command.argv());
}

void KillProcessGroup(std::int64_t pid) {
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace lumaret

#include "fetch/child_process.h"

#include <signal.h>
#include <unistd.h>

#include <string_view>

extern char** environ;

namespace lumaret {

namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

RawCommandLine::RawCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment) {
  m_storage.reserve(arguments.size() + 1);
  m_storage.push_back(program);
  m_storage.insert(m_storage.end(), arguments.begin(), arguments.end());
  m_argv.reserve(m_storage.size() + 1);
  for (std::string& text : m_storage) m_argv.push_back(text.data());
  m_argv.push_back(nullptr);

  if (environment.empty()) return;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view name = NameOf(*entry);
    bool replaced = false;
    for (const std::string& override : environment) replaced = replaced || NameOf(override) == name;
    if (!replaced) m_environment.emplace_back(*entry);
  }
  m_environment.insert(m_environment.end(), environment.begin(), environment.end());
  m_envp.reserve(m_environment.size() + 1);
  for (std::string& text : m_environment) m_envp.push_back(text.data());
  m_envp.push_back(nullptr);
}

void ExecInChild(const RawCommandLine& command) {
  ::setpgid(0, 0);
  if (command.envp() != nullptr) {
    ::execvpe(command.argv()[0], command.argv(), command.envp());
  } else {
    ::execvp(command.argv()[0], command.argv());
  }
}

void KillProcessGroup(std::int64_t pid) {
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace lumaret

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <string_view>

#include "process/child_process.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): not every libc declares it

namespace lumaret {
namespace {

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

void DieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
void BecomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

}  // namespace

RawCommandLine::RawCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment,
                               std::uintmax_t maxFileBytes)
    : m_maxFileBytes(maxFileBytes), m_parent(::getpid()) {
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

// Qt may start the child with vfork, on the parent's stack and memory: the child must not leave
// anything there, not even the address sanitizer's marks of its own stack frame.
[[gnu::no_sanitize_address]] void ExecInChild(const RawCommandLine& command) {
  ::setpgid(0, 0);
  DieWithParent();
  // A parent that ended before the line above would never send the signal.
  if (::getppid() != static_cast<pid_t>(command.parent())) ::_exit(127);
  // Lumaret ignores SIGPIPE and SIGXFSZ, and an ignored signal stays ignored across exec; the
  // file size limit below relies on SIGXFSZ ending the child.
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  if (command.maxFileBytes() > 0) {
    const rlimit limit{static_cast<rlim_t>(command.maxFileBytes()),
                       static_cast<rlim_t>(command.maxFileBytes())};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (command.envp() != nullptr) {
    ::execvpe(command.argv()[0], command.argv(), command.envp());
  } else {
    ::execvp(command.argv()[0], command.argv());
  }
}

void AdoptOrphans() { BecomeSubreaper(); }

void SignalProcessGroup(std::int64_t pid, GroupSignal signal) {
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), signal == GroupSignal::kKill ? SIGKILL : SIGTERM);
}

bool ProcessGroupLeft(std::int64_t pid) {
  if (pid <= 0) return false;
  siginfo_t info{};
  while (::waitid(P_PGID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == 0 &&
         info.si_pid != 0) {
    info = {};
  }
  return ::kill(-static_cast<pid_t>(pid), 0) == 0;
}

}  // namespace lumaret

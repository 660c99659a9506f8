#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "common/clock.h"
#include "common/file_io.h"
#include "common/work_files.h"

namespace lumaret {
namespace {

constexpr char kPlanted[] = ": another user could plant links in place of the work files";

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string UserName(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : "user " + std::to_string(uid);
}

std::string GroupName(const group* entry, gid_t gid) {
  return entry != nullptr ? std::string(entry->gr_name) : "group " + std::to_string(gid);
}

// Our own group alone: our primary group, with no other member listed.
bool GroupIsOurs(const group* entry, gid_t gid) {
  if (gid != ::getegid()) return false;
  if (entry == nullptr) return true;
  const passwd* self = ::getpwuid(::geteuid());
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (self == nullptr || std::strcmp(*member, self->pw_name) != 0) return false;
  }
  return true;
}

bool OwnedByUsOrRoot(const struct stat& info) {
  return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// A folder above the work folder may be writable by others only when it is sticky (as /tmp is):
// then no one else can remove or rename what is ours in it.
std::string ParentProblem(const std::string& path, const struct stat& info) {
  if (!OwnedByUsOrRoot(info))
    return "the folder " + path + " on its path belongs to " + UserName(info.st_uid);
  if ((info.st_mode & S_ISVTX) != 0) return {};
  const std::string mode = " (mode " + Mode(info.st_mode) + ")";
  if ((info.st_mode & S_IWOTH) != 0)
    return "the folder " + path + " on its path is writable by every user" + mode;
  if ((info.st_mode & S_IWGRP) != 0) {
    const group* entry = ::getgrgid(info.st_gid);
    if (!GroupIsOurs(entry, info.st_gid))
      return "the folder " + path + " on its path is writable by the group " +
             GroupName(entry, info.st_gid) + mode;
  }
  return {};
}

// Walks the path from the root as the system resolves it: every folder it passes through and
// every link it follows must be safe from other users, or one of them could swing the path
// elsewhere. Links are followed by hand, each checked before its target.
Status CheckPathToFolder(const std::string& named, const std::string& folder,
                         std::string_view planted) {
  constexpr int kMaxLinks = 40;  // the system's own bound on links in one path
  std::string pending = folder;
  if (!pending.starts_with('/')) {
    std::vector<char> cwd(PATH_MAX);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return Error{SystemReason(named, errno)};
    pending = std::string(cwd.data()) + "/" + pending;
  }
  std::string done;  // the resolved path so far, without its trailing '/'; empty: the root
  int links = 0;
  struct stat info {};
  if (::lstat("/", &info) != 0) return Error{SystemReason(named, errno)};
  if (std::string problem = ParentProblem("/", info); !problem.empty())
    return Error{named + ": " + problem + std::string(planted)};
  std::size_t pos = 0;
  while (pos < pending.size()) {
    if (pending[pos] == '/') {
      ++pos;
      continue;
    }
    std::size_t end = pending.find('/', pos);
    if (end == std::string::npos) end = pending.size();
    const std::string part = pending.substr(pos, end - pos);
    pos = end;
    if (part == ".") continue;
    if (part == "..") {
      done.erase(done.empty() ? 0 : done.rfind('/'));
      continue;
    }
    const std::string path = done + "/" + part;
    if (::lstat(path.c_str(), &info) != 0) return Error{SystemReason(named + ": " + path, errno)};
    if (S_ISLNK(info.st_mode)) {
      if (!OwnedByUsOrRoot(info))
        return Error{named + ": the link " + path + " on its path belongs to " +
                     UserName(info.st_uid) + std::string(planted)};
      if (++links > kMaxLinks) return Error{SystemReason(named, ELOOP)};
      std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
      const ssize_t got = ::readlink(path.c_str(), target.data(), target.size() - 1);
      if (got < 0) return Error{SystemReason(named + ": " + path, errno)};
      const std::string to(target.data(), static_cast<std::size_t>(got));
      if (to.starts_with('/')) done.clear();
      pending = to + "/" + pending.substr(pos);
      pos = 0;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) return Error{named + ": " + path + ": " + std::strerror(ENOTDIR)};
    if (std::string problem = ParentProblem(path, info); !problem.empty())
      return Error{named + ": " + problem + std::string(planted)};
    done = path;
  }
  return Status::Ok();
}

}  // namespace

long ProcessId() { return static_cast<long>(::getpid()); }

std::string DeviceForPort(std::int16_t CommPort) {
  return "/dev/ttyS" + std::to_string(CommPort - 1);
}

std::string WorkFilesFolder(const std::string& WorkFolder) {
  const std::string file = WorkFolder + std::string(kResponseFile);
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash + 1);
}

Status CheckWorkFolder(const std::string& WorkFolder, const std::string& configPath) {
  const std::string folder = WorkFilesFolder(WorkFolder);
  return CheckOwnFolder(
      folder, "work folder " + folder + " (line 4 of " + configPath + ": \"" + WorkFolder + "\")",
      kPlanted);
}

Status CheckOwnFolder(const std::string& folder, const std::string& named,
                      std::string_view planted) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return Error{SystemReason(named, errno)};
  if (!S_ISDIR(info.st_mode)) return Error{SystemReason(named, ENOTDIR)};
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return Error{SystemReason(named + " is not writable", errno)};
  if (info.st_uid != ::geteuid() && info.st_uid != 0)
    return Error{named + " belongs to " + UserName(info.st_uid) + std::string(planted)};
  if ((info.st_mode & S_IWOTH) != 0)
    return Error{named + " is writable by every user (mode " + Mode(info.st_mode) + ")" +
                 std::string(planted)};
  if ((info.st_mode & S_IWGRP) != 0) {
    const group* entry = ::getgrgid(info.st_gid);
    if (!GroupIsOurs(entry, info.st_gid)) {
      return Error{named + " is writable by the group " + GroupName(entry, info.st_gid) +
                   " (mode " + Mode(info.st_mode) + ")" + std::string(planted)};
    }
  }
  return CheckPathToFolder(named, folder, planted);
}

Result<bool> CreateFolders(const std::string& folder) {
  bool created = false;
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string level = folder.substr(0, end);
    if (!level.empty() && ::mkdir(level.c_str(), S_IRWXU) == 0) {
      created = true;
    } else if (!level.empty() && errno != EEXIST) {
      return Error{SystemReason("cannot make " + level, errno)};
    }
    if (end == std::string::npos) break;
  }
  return created;
}

Status CheckProgram(const std::string& path) {
  std::string found = path;
  if (path.find('/') == std::string::npos) {
    // As the runner's execvp looks for it.
    const char* search = std::getenv("PATH");
    std::string folders = search != nullptr ? search : "/usr/bin:/bin";
    found.clear();
    for (std::size_t start = 0; start <= folders.size();) {
      std::size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      const std::string folder = end > start ? folders.substr(start, end - start) : ".";
      if (::access((folder + "/" + path).c_str(), X_OK) == 0) {
        found = folder + "/" + path;
        break;
      }
      start = end + 1;
    }
    if (found.empty()) return Error{"not found on PATH"};
  }
  struct stat info {};
  if (::stat(found.c_str(), &info) != 0) return Error{SystemReason(errno)};
  if (!S_ISREG(info.st_mode)) return Error{"not a program file"};
  if (::access(found.c_str(), X_OK) != 0) return Error{"not executable"};
  return Status::Ok();
}

InputLineEnd ReadInputLine(int fd, std::string& line, std::chrono::milliseconds limit,
                           const std::function<bool()>& stopRequested) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  line.clear();
  for (;;) {
    if (stopRequested && stopRequested()) return InputLineEnd::kStopped;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds(0)) return InputLineEnd::kTimedOut;
    // A stop signal interrupts the wait (poll is never restarted), so the check above runs now.
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::min(left, kWaitSlice).count())) <= 0) continue;
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return InputLineEnd::kEnd;
    if (c == '\n') return InputLineEnd::kLine;
    line += c;
  }
}

WorkFolderLock::~WorkFolderLock() { Release(); }

void WorkFolderLock::Release() {
  if (!m_removed.empty()) {
    // remove_all takes links away without following them.
    std::error_code ignored;
    std::filesystem::remove_all(m_removed, ignored);
    m_removed.clear();
  }
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

WorkFolderLock& WorkFolderLock::operator=(WorkFolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = other.m_fd;
    m_removed = std::move(other.m_removed);
    other.m_fd = -1;
    other.m_removed.clear();
  }
  return *this;
}

Result<WorkFolderLock> LockWorkFolder(const std::string& WorkFolder) {
  const std::string path = WorkFolder + std::string(kLockFile);
  const auto failed = [&path](const std::string& why) {
    return Error{"cannot lock the work folder with " + path + ": " + why};
  };
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return failed(errno == ELOOP ? "it is a symbolic link" : SystemReason(errno));
  WorkFolderLock lock(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failed(SystemReason(errno));
  if (!S_ISREG(info.st_mode)) return failed("it is not a regular file");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return failed(SystemReason(errno));
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : "";
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    return Error{"the work folder " + WorkFolder + " is in use by another Lumaret (process " +
                 (holder.empty() ? std::string("unknown") : holder) + ")"};
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0)
    return failed(SystemReason(errno));
  return lock;
}

Result<int> RemoveLeftoverWorkFiles(const std::string& WorkFolder) {
  const std::string folder = WorkFilesFolder(WorkFolder);
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return Error{SystemReason("cannot list " + folder, errno)};
  int removed = 0;
  std::string failure;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kConverterLeftoverPrefix) && name != kSecretUrlFile) continue;
    if (::unlinkat(::dirfd(listing), entry->d_name, 0) == 0) {
      ++removed;
    } else if (failure.empty()) {
      failure = SystemReason("cannot remove " + folder + std::string(name), errno);
    }
  }
  ::closedir(listing);
  if (!failure.empty()) return Error{failure};
  return removed;
}

Status CheckDeviceKind(const std::string& device) {
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) return Status::Ok();  // opening it names the reason
  if (S_ISREG(info.st_mode)) return Error{device + " is a regular file, not a serial device"};
  if (S_ISDIR(info.st_mode)) return Error{device + " is a folder, not a serial device"};
  return Status::Ok();
}

int DeviceAccessError(const std::string& device) {
  return ::access(device.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

}  // namespace lumaret

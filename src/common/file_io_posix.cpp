#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file_io.h"

namespace lumaret {
namespace {

constexpr int kNoFollowNoWait = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

Error Reason(int code) { return Error{SystemReason(code)}; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  // Closes now, for the result a write depends on.
  int Close() {
    const int result = ::close(m_fd);
    m_fd = -1;
    return result;
  }

 private:
  int m_fd;
};

}  // namespace

Status RemoveWorkFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Reason(errno);
  return Status::Ok();
}

Status WriteWorkFile(const std::string& path, std::initializer_list<std::string_view> parts,
                     WorkFileReaders readers) {
  if (Status removed = RemoveWorkFile(path); !removed) return removed;
  const mode_t mode = readers == WorkFileReaders::kOwnerOnly ? 0600 : 0666;
  // O_EXCL: a name planted again since the removal makes the open fail; it is never followed.
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoFollowNoWait, mode));
  if (file.get() < 0) return Reason(errno);
  for (std::string_view part : parts) {
    while (!part.empty()) {
      const ssize_t written = ::write(file.get(), part.data(), part.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return Reason(written < 0 ? errno : ENOSPC);
      part.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  if (file.Close() != 0) return Reason(errno);
  return Status::Ok();
}

Result<std::string> ReadWorkFile(const std::string& path, std::size_t maxBytes) {
  Descriptor file(::open(path.c_str(), O_RDONLY | kNoFollowNoWait));
  if (file.get() < 0) {
    if (errno == ELOOP) return Error{"it is a symbolic link, not a regular file"};
    return Reason(errno);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Reason(errno);
  if (!S_ISREG(info.st_mode)) return Error{"it is not a regular file"};
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > maxBytes) {
    return Error{"it holds " + std::to_string(size) + " bytes, more than " +
                 std::to_string(maxBytes)};
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Reason(errno);
    if (got == 0) break;  // the file shrank since it was measured
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Status RestrictWorkFile(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | kNoFollowNoWait));
  if (file.get() < 0) {
    if (errno == ENOENT) return Status::Ok();
    return Reason(errno);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Reason(errno);
  if (!S_ISREG(info.st_mode)) return Error{"it is not a regular file"};
  if ((info.st_mode & 07777) != 0600 && ::fchmod(file.get(), 0600) != 0) return Reason(errno);
  return Status::Ok();
}

std::uintmax_t WorkFileSize(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uintmax_t>(info.st_size);
}

}  // namespace lumaret

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/platform.h"
#include "common/work_files.h"

namespace lumaret {

std::string DeviceForPort(std::int16_t CommPort) {
  return "/dev/ttyS" + std::to_string(CommPort - 1);
}

Status CheckWorkFolder(const std::string& WorkFolder) {
  const std::string file = WorkFolder + std::string(kResponseFile);
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  const std::string named =
      "work folder " + folder + " (line 4 of ConfigB2.ini: \"" + WorkFolder + "\")";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return Error{named + ": " + std::strerror(errno)};
  if (!S_ISDIR(info.st_mode)) return Error{named + ": " + std::strerror(ENOTDIR)};
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return Error{named + " is not writable: " + std::strerror(errno)};
  return Status::Ok();
}

Status CheckDeviceKind(const std::string& device) {
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) return Status::Ok();  // opening it names the reason
  if (S_ISREG(info.st_mode)) return Error{device + " is a regular file, not a serial device"};
  if (S_ISDIR(info.st_mode)) return Error{device + " is a folder, not a serial device"};
  return Status::Ok();
}

}  // namespace lumaret

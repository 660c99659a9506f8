#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "link/tty.h"

namespace lumaret {

std::int64_t SystemOutputQueued(std::intptr_t handle) {
  int queued = 0;
  if (::ioctl(static_cast<int>(handle), TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

Status DrainSystemOutput(std::intptr_t handle) {
  while (::tcdrain(static_cast<int>(handle)) != 0) {
    if (errno != EINTR) return Error{std::string("tcdrain: ") + std::strerror(errno)};
  }
  return Status::Ok();
}

}  // namespace lumaret

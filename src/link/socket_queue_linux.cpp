/*
 * Asks the kernel, through SIOCOUTQ, for the size of a socket's send queue; a failed call returns
 * errno's reason.
 */
#include "link/socket_queue.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace lumaret {

Result<std::int64_t> UnsentSocketBytes(std::intptr_t handle) {
  int unsent = 0;
  if (::ioctl(static_cast<int>(handle), SIOCOUTQ, &unsent) != 0)
    return Error{SystemReason("ioctl SIOCOUTQ", errno)};
  return static_cast<std::int64_t>(unsent);
}

}  // namespace lumaret

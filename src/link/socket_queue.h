// What the system still holds of a TCP connection's output: bytes not yet sent or not yet
// acknowledged by the peer. QTcpSocket counts only its own buffer, and the system's takes a whole
// page, so a peer that stops reading shows only here.
#pragma once

#include <cstdint>

#include "common/result.h"

namespace lumaret {

Result<std::int64_t> UnsentSocketBytes(std::intptr_t handle);

}  // namespace lumaret

// The system's side of an open serial port, beyond what QSerialPort offers: how much the driver
// still holds for sending, and waiting until it has sent it. A 9600 bit/s line needs both, since
// QSerialPort counts only its own buffer.
#pragma once

#include <cstdint>

#include "common/result.h"

namespace lumaret {

// Bytes the system has accepted for the port and not yet put on the wire (0 when unknown).
std::int64_t SystemOutputQueued(std::intptr_t handle);
// Blocks until the system has put every accepted byte on the wire; returns at once on a
// pseudo-terminal.
Status DrainSystemOutput(std::intptr_t handle);

}  // namespace lumaret

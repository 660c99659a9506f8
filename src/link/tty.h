// The system's side of a serial line, beyond what QSerialPort offers: raw mode for a line we open
// ourselves (a pseudo-terminal, the probe's device), waiting until the driver has sent what it
// holds (a 9600 bit/s line needs it, since QSerialPort counts only its own buffer), and the lock
// that keeps a second proxy off a line.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace lumaret {

// Raw mode at kDefaultBaud, 8N1, no flow control: every byte passes unchanged both ways, nothing
// is echoed. Leaves errno as the failing call set it.
Status SetRawLine(int fd);

// Blocks until the system has put every accepted byte on the wire; returns at once on a
// pseudo-terminal.
Status DrainSystemOutput(std::intptr_t handle);

// An exclusive lock on the device behind the descriptor, held while it stays open; fails at
// once when another descriptor holds it.
Status LockDevice(std::intptr_t handle);
// Who holds the device at path, as "process 1234 (lumaret)", from Qt's lock file or the
// system's table of locks; empty when neither tells.
std::string DeviceHolder(const std::string& path);

}  // namespace lumaret

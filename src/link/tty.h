// The system's side of an open serial port, beyond what QSerialPort offers: how much the driver
// still holds for sending, waiting until it has sent it (a 9600 bit/s line needs both, since
// QSerialPort counts only its own buffer), and the lock that keeps a second proxy off a line.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace lumaret {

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

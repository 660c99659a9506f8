// The system's side of a serial line, beyond what QSerialPort offers: raw mode for a line we open
// ourselves (a pseudo-terminal, the probe's device), waiting until the driver has sent what it
// holds (a 9600 bit/s line needs it, since QSerialPort counts only its own buffer), and the locks
// that keep a second proxy off a line.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace lumaret {

// Raw mode at kDefaultBaud, 8N1, no flow control: every byte passes unchanged both ways, nothing
// is echoed. Leaves errno as the failing call set it.
Status SetRawLine(int fd);

// Whether path itself (not a link to it) is the far side of a pseudo-terminal (/dev/pts/N).
bool IsPseudoTerminalPath(const std::string& path);

// Blocks until the system has put every accepted byte on the wire; returns at once on a
// pseudo-terminal.
Status DrainSystemOutput(std::intptr_t handle);

// An exclusive lock on the device behind the descriptor, held while it stays open; fails at
// once when another descriptor holds it.
Status LockDevice(std::intptr_t handle);
// Who holds the device at path, as "process 1234 (lumaret)", from Qt's lock file or the
// system's table of locks; empty when neither tells.
std::string DeviceHolder(const std::string& path);

// The line locks live in a folder that start-up names (the user's runtime or cache folder,
// app/places.h), which no other user can write, so none can plant a lock there; each function
// below takes it as folder.

// The lock a proxy holds on a pseudo-terminal of its own: a lock file in folder named after the
// device (/dev/pts/3: "lumaret.pts_3"), so the device itself stays free for the terminal program
// that plays the handheld to lock as it would a port. It is taken with the file's own
// descriptor, closed (and the file removed) by ReleaseLineLock; a process that dies lets it go
// with its descriptors, so a file left behind is no lock. The file holds the holder's pid and
// the link it keeps to the device (none: an empty line). An empty folder fails.
Result<int> TakeLineLock(const std::string& folder, const std::string& device,
                         const std::string& link = {});
void ReleaseLineLock(const std::string& folder, const std::string& device, int lock);
// Who holds the line lock of device (a link is followed), as DeviceHolder says it; empty when
// no live process does, or folder is empty.
std::string LineLockHolder(const std::string& folder, const std::string& device);
// The same, for the holder that keeps link to device: a device that another proxy got again
// after the link's maker was killed is not that link's line.
std::string LinkHolder(const std::string& folder, const std::string& device,
                       const std::string& link);

}  // namespace lumaret

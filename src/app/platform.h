// What start-up asks of the operating system: the device a port number names, and whether the
// work folder and the device can be used.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace lumaret {

// Port 1 is the first serial port: /dev/ttyS0 on Linux, COM1 on Windows.
std::string DeviceForPort(std::int16_t CommPort);

// The folder the work files land in is WorkFolder + "temp.bin" less its file name, so a work
// folder without its trailing separator names the folder above it. Fails, naming the folder and
// the system's reason, unless that folder exists and is writable.
Status CheckWorkFolder(const std::string& WorkFolder);

// Fails for a path that exists and is a regular file or a folder: a serial device it is not.
Status CheckDeviceKind(const std::string& device);

}  // namespace lumaret

// The serial ports the system has, for `--list-ports`.
#pragma once

#include <string>
#include <vector>

namespace lumaret {

struct SerialPortDescription {
  std::string path;  // what --device takes, e.g. "/dev/ttyUSB0"
  std::string description;
  std::string manufacturer;
};

std::vector<SerialPortDescription> ListSerialPorts();

}  // namespace lumaret

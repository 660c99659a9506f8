/*
 * Copies Qt's list of the system's serial ports into plain standard strings, keeping Qt's order;
 * no ports gives an empty list.
 */
#include "link/serial_ports.h"

#include <QSerialPortInfo>

namespace lumaret {

std::vector<SerialPortDescription> ListSerialPorts() {
  std::vector<SerialPortDescription> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    ports.push_back({info.systemLocation().toStdString(), info.description().toStdString(),
                     info.manufacturer().toStdString()});
  }
  return ports;
}

}  // namespace lumaret

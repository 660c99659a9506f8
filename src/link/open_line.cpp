#include "link/open_line.h"

#include "link/pty_serial_line.h"
#include "link/qt_serial_line.h"
#include "link/socket_serial_line.h"

namespace lumaret {

namespace {

template <class Line, class... Args>
Result<std::unique_ptr<EventLoopLine>> Opened(Args&&... args) {
  auto line = std::make_unique<Line>();
  if (Status opened = line->Open(std::forward<Args>(args)...); !opened)
    return Error{opened.error()};
  return std::unique_ptr<EventLoopLine>(std::move(line));
}

}  // namespace

Result<std::unique_ptr<EventLoopLine>> OpenLine(const LineDevice& device, std::int32_t baud) {
  switch (device.kind) {
    case LineDevice::Kind::kPath:
      return Opened<QtSerialLine>(device.path, device.lockFolder, baud);
    case LineDevice::Kind::kPty:
      return Opened<PtySerialLine>(device.lockFolder, device.path);
    case LineDevice::Kind::kTcp:
      return Opened<TcpSerialLine>(device.host, device.port);
    case LineDevice::Kind::kListen:
      return Opened<ListenSerialLine>(device.host, device.port);
  }
  return Error{"unknown kind of device"};
}

}  // namespace lumaret

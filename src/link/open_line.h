// Opens the line a device names (link/line_device.h), once, at start-up.
#pragma once

#include <cstdint>
#include <memory>

#include "common/result.h"
#include "link/event_loop_line.h"
#include "link/line_device.h"

namespace lumaret {

// baud is for a serial device only. The error names the device and the system's reason.
Result<std::unique_ptr<EventLoopLine>> OpenLine(const LineDevice& device, std::int32_t baud);

}  // namespace lumaret

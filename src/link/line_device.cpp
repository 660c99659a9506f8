#include "link/line_device.h"

#include <charconv>

namespace lumaret {

namespace {

constexpr std::string_view kPtyPrefix = "pty:";
constexpr std::string_view kTcpPrefix = "tcp:";
constexpr std::string_view kListenPrefix = "listen:";

bool ReadPort(std::string_view text, bool zeroAllowed, std::uint16_t& port) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  if (value > 65535 || (value == 0 && !zeroAllowed)) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// "HOST:PORT" with an optional "[v6]"; the host may be left out when allowed.
bool SplitHostPort(std::string_view text, bool hostOptional, std::string& host,
                   std::string_view& port) {
  if (text.starts_with("[")) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") return false;
    host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
    return !host.empty();
  }
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    if (!hostOptional) return false;
    port = text;
    return true;
  }
  host = std::string(text.substr(0, colon));
  port = text.substr(colon + 1);
  return !host.empty() && host.find(':') == std::string::npos;
}

}  // namespace

Result<LineDevice> ParseLineDevice(std::string_view text) {
  LineDevice device;
  if (text.empty()) return Error{"the device is empty"};
  if (text == kPtyDevice) {
    device.kind = LineDevice::Kind::kPty;
    return device;
  }
  if (text.starts_with(kPtyPrefix)) {
    device.kind = LineDevice::Kind::kPty;
    device.path = std::string(text.substr(kPtyPrefix.size()));
    if (device.path.empty()) return Error{"\"pty:\" needs the path of the link to keep"};
    return device;
  }
  std::string_view port;
  if (text.starts_with(kTcpPrefix)) {
    device.kind = LineDevice::Kind::kTcp;
    if (!SplitHostPort(text.substr(kTcpPrefix.size()), false, device.host, port) ||
        !ReadPort(port, false, device.port)) {
      return Error{"\"" + std::string(text) + "\" is not tcp:HOST:PORT (a port from 1 to 65535)"};
    }
    return device;
  }
  if (text.starts_with(kListenPrefix)) {
    device.kind = LineDevice::Kind::kListen;
    device.host = kListenDefaultAddress;
    if (!SplitHostPort(text.substr(kListenPrefix.size()), true, device.host, port) ||
        !ReadPort(port, true, device.port)) {
      return Error{"\"" + std::string(text) +
                   "\" is not listen:PORT or listen:ADDRESS:PORT (a port from 0 to 65535)"};
    }
    return device;
  }
  device.path = std::string(text);
  return device;
}

}  // namespace lumaret

#include "link/line_device.h"

#include <charconv>
#include <optional>
#include <string>
#include <utility>

namespace lumaret {

namespace {

constexpr std::string_view kPtyPrefix = "pty:";
constexpr std::string_view kTcpPrefix = "tcp:";
constexpr std::string_view kListenPrefix = "listen:";

std::optional<std::uint16_t> ReadPort(std::string_view text, bool zeroAllowed) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value > 65535 || (value == 0 && !zeroAllowed)) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

struct HostPort {
  std::optional<std::string> host;  // none when left out
  std::uint16_t port = 0;
};

// "HOST:PORT" with an optional "[v6]"; the host may be left out when allowed. Nothing when text
// is not that form or the port is not one of the allowed.
std::optional<HostPort> ReadHostPort(std::string_view text, bool hostOptional, bool zeroAllowed) {
  std::optional<std::string> host;
  std::string_view portText;
  if (text.starts_with("[")) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") return std::nullopt;
    host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
    if (host->find(':') != std::string::npos) return std::nullopt;
  } else {
    if (!hostOptional) return std::nullopt;
    portText = text;
  }
  if (host && host->empty()) return std::nullopt;
  const std::optional<std::uint16_t> port = ReadPort(portText, zeroAllowed);
  if (!port) return std::nullopt;
  return HostPort{std::move(host), *port};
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
  if (text.starts_with(kTcpPrefix)) {
    device.kind = LineDevice::Kind::kTcp;
    std::optional<HostPort> where = ReadHostPort(text.substr(kTcpPrefix.size()), false, false);
    if (!where) {
      return Error{"\"" + std::string(text) + "\" is not tcp:HOST:PORT (a port from 1 to 65535)"};
    }
    device.host = std::move(*where->host);
    device.port = where->port;
    return device;
  }
  if (text.starts_with(kListenPrefix)) {
    device.kind = LineDevice::Kind::kListen;
    std::optional<HostPort> where = ReadHostPort(text.substr(kListenPrefix.size()), true, true);
    if (!where) {
      return Error{"\"" + std::string(text) +
                   "\" is not listen:PORT or listen:ADDRESS:PORT (a port from 0 to 65535)"};
    }
    device.host = where->host.value_or(std::string(kListenDefaultAddress));
    device.port = where->port;
    return device;
  }
  device.path = std::string(text);
  return device;
}

}  // namespace lumaret

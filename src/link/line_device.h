// What `--device` and `[link] device=` name, in one of these forms:
//   PATH                  a serial device (/dev/ttyUSB0, /dev/pts/7)
//   pty                   a pseudo-terminal the proxy makes; its far side's path is logged
//   pty:PATH              the same, with a symbolic link at PATH to its far side
//   tcp:HOST:PORT         a serial server's TCP port (HOST may be [IPv6])
//   listen:PORT           one handheld at a time on 127.0.0.1:PORT
//   listen:ADDRESS:PORT   the same on ADDRESS, which may be beyond loopback
// Plain C++: the proxy and lumaret-probe read the same forms. The folder of the line locks is no
// part of the text: whoever opens the line adds it (start-up, from the user's folders).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

inline constexpr char kPtyDevice[] = "pty";
inline constexpr char kListenDefaultAddress[] = "127.0.0.1";

struct LineDevice {
  enum class Kind { kPath, kPty, kTcp, kListen };
  Kind kind = Kind::kPath;
  std::string path;        // kPath: the device; kPty: the link, empty for none
  std::string host;        // kTcp: the server; kListen: the address
  std::uint16_t port = 0;  // kListen may take 0: any free port, logged
  std::string lockFolder;  // kPath, kPty: where the line locks live (link/tty.h); empty for none
};

// Fails, saying which form was meant, for an empty text or a form with a bad part.
Result<LineDevice> ParseLineDevice(std::string_view text);

}  // namespace lumaret

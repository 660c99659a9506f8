/*
 * Runs tables of device strings through ParseLineDevice, one table that must parse and one that
 * must be refused. Accepted rows are compared on kind, path, host and port, so fields a form does
 * not use must come back empty or zero. Refused rows must give an error containing the text named
 * in the row.
 */
#include "link/line_device.h"

#include <gtest/gtest.h>

namespace lumaret {
namespace {

using Kind = LineDevice::Kind;

TEST(LineDeviceTest, EachFormNamesItsLine) {
  struct Case {
    const char* text;
    Kind kind;
    const char* path;
    const char* host;
    std::uint16_t port;
  } cases[] = {
      {"/dev/ttyUSB0", Kind::kPath, "/dev/ttyUSB0", "", 0},
      {"ttyS0", Kind::kPath, "ttyS0", "", 0},
      {"pty", Kind::kPty, "", "", 0},
      {"pty:/home/me/handheld", Kind::kPty, "/home/me/handheld", "", 0},
      {"tcp:127.0.0.1:4555", Kind::kTcp, "", "127.0.0.1", 4555},
      {"tcp:serial-server.lan:2001", Kind::kTcp, "", "serial-server.lan", 2001},
      {"tcp:[::1]:65535", Kind::kTcp, "", "::1", 65535},
      {"listen:4556", Kind::kListen, "", "127.0.0.1", 4556},
      {"listen:0", Kind::kListen, "", "127.0.0.1", 0},
      {"listen:0.0.0.0:4556", Kind::kListen, "", "0.0.0.0", 4556},
      {"listen:[::]:1", Kind::kListen, "", "::", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<LineDevice> device = ParseLineDevice(c.text);
    ASSERT_TRUE(device.ok()) << device.error();
    EXPECT_EQ(device->kind, c.kind);
    EXPECT_EQ(device->path, c.path);
    EXPECT_EQ(device->host, c.host);
    EXPECT_EQ(device->port, c.port);
  }
}

// Port 0 is refused for tcp although listen accepts it, and 65536 is one past the 16-bit range.
TEST(LineDeviceTest, ABadPartIsRefusedNamingTheForm) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "empty"},
      {"pty:", "pty:"},
      {"tcp:host", "tcp:HOST:PORT"},
      {"tcp::4555", "tcp:HOST:PORT"},
      {"tcp:host:0", "tcp:HOST:PORT"},
      {"tcp:host:65536", "tcp:HOST:PORT"},
      {"tcp:host:12ab", "tcp:HOST:PORT"},
      {"tcp:host:-1", "tcp:HOST:PORT"},
      {"tcp:::1:80", "tcp:HOST:PORT"},
      {"tcp:[::1]80", "tcp:HOST:PORT"},
      {"listen:", "listen:PORT"},
      {"listen:port", "listen:PORT"},
      {"listen:127.0.0.1:99999", "listen:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<LineDevice> device = ParseLineDevice(c.text);
    ASSERT_FALSE(device.ok());
    EXPECT_NE(device.error().find(c.says), std::string::npos) << device.error();
  }
}

}  // namespace
}  // namespace lumaret

/*
 * Pins the exact bytes that Framer puts on the line and the log lines that go with them. A
 * FakeSerialLine records each write separately, so the tests can tell one write from several, and
 * a FakeLog keeps the text. The constructor's last argument selects protocol 1.9, which has binary
 * headers, or 1.1, which has none.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/fake_serial_line.h"
#include "support/fake_log.h"

namespace lumaret {
namespace {

using support::FakeLog;

// Builds strings from numbers because a plain literal would end at its first zero byte, and
// headers are full of zeros.
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

// The value is split by 256: 513 is 2 * 256 + 1, so the bytes are 02 01.
TEST(BigWordTest, HighByteThenLowByte) {
  struct Case {
    std::int16_t from;
    std::string expected;
  };
  const Case cases[] = {
      {0, Bytes({0x00, 0x00})},
      {200, Bytes({0x00, 0xC8})},
      {513, Bytes({0x02, 0x01})},
      {32767, Bytes({0x7F, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(Framer::BigWord(c.from), c.expected);
  }
}

struct HeaderCase {
  const char* name;
  std::int16_t type;
  std::int16_t addInfo;
  std::int32_t length;
  std::string bytes;
  std::string logLine;
};

// Type and addinfo take two bytes each and the length four, all with the high byte first. 70000 is
// 0x11170 and goes out as 00 01 11 70. In 0x1FFFF the low half is 65535, beyond a signed 16-bit
// value, and must still come out as FF FF.
TEST(FramerTest, HeadersUnderProtocol19AreEightBytesInOneWriteAndOneLogLine) {
  const HeaderCase cases[] = {
      {"data frame of 37", 2, 0, 37, Bytes({0, 2, 0, 0, 0, 0, 0, 0x25}),
       "SENT: type 2 addinfo 0 length 37"},
      {"content frame", kContentFrame, kContentAddInfo, kContentBlockSize,
       Bytes({0, 1, 0, 0xC8, 0, 0, 0, 0x0D}), "SENT: type 1 addinfo 200 length 13"},
      {"full data frame", kDataFrame, 0, 512, Bytes({0, 2, 0, 0, 0, 0, 2, 0}),
       "SENT: type 2 addinfo 0 length 512"},
      {"length past 16 bits", kDataFrame, 0, 70000, Bytes({0, 2, 0, 0, 0, 1, 0x11, 0x70}),
       "SENT: type 2 addinfo 0 length 70000"},
      {"low half above 32767", kDataFrame, 0, 0x1FFFF, Bytes({0, 2, 0, 0, 0, 1, 0xFF, 0xFF}),
       "SENT: type 2 addinfo 0 length 131071"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSerialLine line;
    FakeLog log;
    Framer framer(line, log, true);
    framer.SendHeader(c.type, c.addInfo, c.length);
    EXPECT_EQ(line.writes, std::vector<std::string>{c.bytes});
    EXPECT_EQ(log.lines, std::vector<std::string>{c.logLine});
  }
}

// A status is a header of type 0 with the code in addinfo and length 0, so no payload follows it.
TEST(FramerTest, StatusFramesUnderProtocol19) {
  const std::pair<std::int16_t, std::string> cases[] = {
      {0, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {3, Bytes({0, 0, 0, 3, 0, 0, 0, 0})},
      {4, Bytes({0, 0, 0, 4, 0, 0, 0, 0})},
      {5, Bytes({0, 0, 0, 5, 0, 0, 0, 0})},
  };
  for (const auto& [code, bytes] : cases) {
    SCOPED_TRACE(code);
    FakeSerialLine line;
    FakeLog log;
    Framer framer(line, log, true);
    framer.SendStatus(code);
    EXPECT_EQ(line.written, bytes);
    EXPECT_EQ(log.lines, std::vector<std::string>{"SENT: type 0 addinfo " + std::to_string(code) +
                                                  " length 0"});
  }
}

// Callers can send statuses and headers without asking for the protocol: under 1.1 these calls
// write and log nothing, and only Send reaches the line.
TEST(FramerTest, Protocol11WritesOnlyWhatIsSent) {
  FakeSerialLine line;
  FakeLog log;
  Framer framer(line, log, false);
  for (std::int16_t code : {0, 3, 4, 5}) framer.SendStatus(code);
  framer.SendHeader(kContentFrame, kContentAddInfo, kContentBlockSize);
  framer.SendHeader(kDataFrame, 0, 37);
  EXPECT_TRUE(line.written.empty());
  EXPECT_TRUE(log.lines.empty());

  framer.Send("page");
  framer.Send(std::string(1, kEndOfDocument));
  EXPECT_EQ(line.written, "page\x04");
}

TEST(FramerTest, SendPassesEveryByteUnchangedInOneWrite) {
  FakeSerialLine line;
  FakeLog log;
  Framer framer(line, log, true);
  // Holds a zero, the end-of-document byte 4 and bytes above 127, to show that nothing is escaped,
  // translated or cut short.
  const std::string payload = Bytes({'a', 0, 4, 3, 13, 10, 0xE8, 0xFF});
  framer.Send("");
  EXPECT_TRUE(line.writes.empty());
  framer.SendHeader(kDataFrame, 0, static_cast<std::int32_t>(payload.size()));
  framer.Send(payload);
  // An empty Send makes no write, so the header is writes[0] and the payload writes[1].
  ASSERT_EQ(line.writes.size(), 2u);
  EXPECT_EQ(line.writes[1], payload);
  EXPECT_EQ(line.written, Bytes({0, 2, 0, 0, 0, 0, 0, 8}) + payload);
  EXPECT_EQ(log.lines.size(), 1u);  // Send itself logs nothing
}

}  // namespace
}  // namespace lumaret

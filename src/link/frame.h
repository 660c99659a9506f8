// Everything written to the handheld goes through here. Under protocol "1.9" frames carry an
// 8-byte header (type, addinfo, length; big-endian) and status frames report progress; under
// "1.1" only the bytes given to Send reach the line, and SendHeader/SendStatus write nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/operator_log.h"
#include "link/serial_line.h"

namespace lumaret {

inline constexpr std::size_t kFrameHeaderSize = 8;
inline constexpr char kEndOfDocument = 4;  // ends every answer, under both protocols

enum FrameType : std::int16_t { kStatusFrame = 0, kContentFrame = 1, kDataFrame = 2 };
enum StatusCode : std::int16_t {
  kStatusAccepted = 0,
  kStatusFetching = 3,
  kStatusConvertingPage = 4,
  kStatusSending = 5,
};
inline constexpr std::int16_t kContentAddInfo = 200;
inline constexpr std::int32_t kContentBlockSize = 13;

class Framer {
 public:
  Framer(SerialLine& line, OperatorLog& log, bool Protocol19);

  // The high byte of From, then its low byte (From in 0..32767).
  static std::string BigWord(std::int16_t From);

  bool Protocol19() const { return m_protocol19; }
  // The bytes of What, in one write, under both protocols; nothing is logged.
  void Send(std::string_view What);
  // Under "1.9": the 8-byte header in one write, then "SENT: type T addinfo A length L".
  void SendHeader(std::int16_t TheType, std::int16_t AddInfo, std::int32_t Length);
  // Under "1.9": SendHeader(0, What, 0).
  void SendStatus(std::int16_t What);

 private:
  SerialLine& m_line;
  OperatorLog& m_log;
  bool m_protocol19;
};

}  // namespace lumaret

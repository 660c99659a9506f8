// Everything written to the handheld goes through here. Under protocol "1.9" frames carry an
// 8-byte header (type, addinfo, length; big-endian) and status frames report progress; under
// "1.1" only the bytes given to Send and the end byte reach the line, and SendHeader/SendStatus
// write nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/operator_log.h"
#include "link/serial_line.h"

namespace lumaret {

inline constexpr std::size_t kFrameHeaderSize = 8;
inline constexpr char kEndOfDocument = 4;  // ends every answer, under both protocols
// A document goes out in data frames (or, under "1.1", bare pieces) of at most this many bytes.
inline constexpr std::size_t kPieceSize = 512;

enum FrameType : std::int16_t { kStatusFrame = 0, kContentFrame = 1, kDataFrame = 2 };
enum StatusCode : std::int16_t {
  kStatusAccepted = 0,
  kStatusFetching = 3,
  kStatusConverting = 4,
  kStatusSending = 5,
};
inline constexpr std::int16_t kContentAddInfo = 200;
// Width and height as big-endian 16-bit numbers, then the type in 9 characters.
inline constexpr std::int32_t kContentBlockSize = 13;
inline constexpr std::size_t kContentTypeWidth = 9;

class Framer {
 public:
  Framer(SerialLine& line, OperatorLog& log, bool Protocol19);

  // The high byte of From, then its low byte, From taken as its unsigned 16-bit pattern
  // (0..0xFFFF), so the low half of a 32-bit length keeps its bytes.
  static std::string BigWord(std::int16_t From);

  bool Protocol19() const { return m_protocol19; }
  // The bytes of What, in one write, under both protocols; nothing is logged.
  void Send(std::string_view What);
  // Under "1.9": the 8-byte header in one write, then "SENT: type T addinfo A length L".
  void SendHeader(std::int16_t TheType, std::int16_t AddInfo, std::int32_t Length);
  // Under "1.9": SendHeader(0, What, 0).
  void SendStatus(std::int16_t What);
  // The content frame's header (type 1, addinfo 200, length 13), then under "1.9" its block in
  // one write: Type cut or padded with spaces to 9 characters.
  void SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type);

  // An answer runs from BeginAnswer to EndAnswer. EndAnswer first empties the line's input (what
  // the handheld sent during the answer), then writes the end byte: the handheld's next request
  // can only follow the end byte, so it is never thrown away with the rest.
  // lineEndOwed: the request ended with an EOT line whose CR has not come yet; a CR that comes
  // first is that line's end, not the start of another request.
  void BeginAnswer(bool lineEndOwed = false) {
    m_answerEnded = false;
    m_cutRequest = false;
    m_lineEndOwed = lineEndOwed;
  }
  void EndAnswer();
  // Whether EndAnswer ran since BeginAnswer.
  bool AnswerEnded() const { return m_answerEnded; }
  // Whether the input EndAnswer threw away ended inside a request (the handheld was typing its
  // next one): the rest of that request is to be dropped as well, not served on its own.
  bool CutARequest() const { return m_cutRequest; }
  // Whether, after EndAnswer, a CR may still come that belongs to an EOT line already read: the
  // request's own, or that of a request the input EndAnswer threw away ended with.
  bool LineEndOwed() const { return m_lineEndOwed; }

 private:
  SerialLine& m_line;
  OperatorLog& m_log;
  bool m_protocol19;
  bool m_answerEnded = false;
  bool m_cutRequest = false;
  bool m_lineEndOwed = false;
};

}  // namespace lumaret

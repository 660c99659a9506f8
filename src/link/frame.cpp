#include "link/frame.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace lumaret {

Framer::Framer(SerialLine& line, OperatorLog& log, bool Protocol19)
    : m_line(line), m_log(log), m_protocol19(Protocol19) {}

std::string Framer::BigWord(std::int16_t From) {
  // Taken as the unsigned 16-bit pattern, so the low half of a 32-bit length keeps its bytes.
  const auto word = static_cast<std::uint16_t>(From);
  return {static_cast<char>(word / 256), static_cast<char>(word % 256)};
}

void Framer::Send(std::string_view What) {
  if (What.empty()) return;
  m_line.Write(What);
}

void Framer::SendHeader(std::int16_t TheType, std::int16_t AddInfo, std::int32_t Length) {
  if (!m_protocol19) return;
  const auto length = static_cast<std::uint32_t>(Length);
  std::string header;
  header.reserve(kFrameHeaderSize);
  header += BigWord(TheType);
  header += BigWord(AddInfo);
  header += BigWord(static_cast<std::int16_t>(length >> 16));
  header += BigWord(static_cast<std::int16_t>(length & 0xFFFFu));
  Send(header);
  m_log.AppendToLog("SENT: type " + std::to_string(TheType) + " addinfo " +
                    std::to_string(AddInfo) + " length " + std::to_string(Length));
}

void Framer::SendStatus(std::int16_t What) {
  if (!m_protocol19) return;
  SendHeader(kStatusFrame, What, 0);
}

void Framer::SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type) {
  SendHeader(kContentFrame, kContentAddInfo, kContentBlockSize);
  if (!m_protocol19) return;
  std::string block = BigWord(width) + BigWord(height);
  block += Type.substr(0, kContentTypeWidth);
  block.resize(kContentBlockSize, ' ');
  Send(block);
}

void Framer::EndAnswer() {
  // Once the handheld has left, what waits is the next one's.
  if (!m_line.PeerLeft()) {
    // Read rather than only dropped, for its last bytes: a request ends with the CR of its line
    // under "1.1", with the EOT line (and the CR after it, if any) under "1.9".
    constexpr char kCR = 13;
    char last = 0;
    char beforeLast = 0;
    bool any = false;
    bool owed = m_lineEndOwed;
    // No event loop ran during the answer: what came may still wait in the system.
    if (m_line.BytesWaiting() == 0) m_line.WaitForBytes(std::chrono::milliseconds(0));
    while (m_line.BytesWaiting() > 0) {
      const std::optional<char> c = m_line.ReadByte();
      if (!c) break;
      if (std::exchange(owed, false) && *c == kCR) continue;  // the request's own line end
      beforeLast = std::exchange(last, *c);
      any = true;
    }
    m_line.DiscardInput();
    const bool ended = m_protocol19
                           ? last == kEndOfDocument || (last == kCR && beforeLast == kEndOfDocument)
                           : last == kCR;
    m_cutRequest = any && !ended;
    m_lineEndOwed = any ? m_protocol19 && last == kEndOfDocument : owed;
  } else {
    m_lineEndOwed = false;
  }
  m_line.Write(std::string_view(&kEndOfDocument, 1));
  m_answerEnded = true;
}

}  // namespace lumaret

// The "1.9" frames as the handheld reads them: an 8-byte header (type, additional information,
// length; big-endian) and as many payload bytes as the length says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret::support {

struct Frame {
  std::int16_t type = 0;
  std::int16_t addInfo = 0;
  std::int32_t length = 0;
  std::string payload;
};

// The header's fields; the payload is left empty. header holds at least 8 bytes.
Frame ParseHeader(std::string_view header);

struct ParsedAnswer {
  std::vector<Frame> frames;
  bool ended = false;  // the end byte came right after the last whole frame
  std::string rest;    // what followed the last whole frame, end byte included
};
// Splits what the proxy wrote into frames, up to the end byte or a frame cut short.
ParsedAnswer ParseFrames(std::string_view bytes);

// The data frames' payloads, joined: the document as the handheld received it.
std::string DataOf(const std::vector<Frame>& frames);

}  // namespace lumaret::support

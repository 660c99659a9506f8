// What a conversion tells the handheld before its document: status messages and the content
// frame. The link layer implements it; under protocol "1.1" both write nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumaret {

inline constexpr std::int16_t kStatusConverting = 4;

class ContentAnnouncer {
 public:
  virtual ~ContentAnnouncer() = default;
  virtual void SendStatus(std::int16_t code) = 0;
  // The content frame (type 1, addinfo 200, length 13) and under "1.9" its 13-byte block:
  // width and height as big-endian 16-bit numbers, then the 9 characters of Type.
  virtual void SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type) = 0;
};

}  // namespace lumaret

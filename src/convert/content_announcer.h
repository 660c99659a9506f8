// What a conversion tells the handheld before its document: that it is converting, and the
// content frame. The pipeline implements it on the link; under protocol "1.1" both write nothing.
// A conversion's notes for the operator's log go the same way.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumaret {

class ContentAnnouncer {
 public:
  virtual ~ContentAnnouncer() = default;
  // The status "converting".
  virtual void SendConverting() = 0;
  // The content frame: the document's width and height (0 for a page) and its type.
  virtual void SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type) = 0;
  // One line for the operator's log.
  virtual void Note(std::string_view /*line*/) {}
};

// Announces nothing: for a conversion with no handheld to tell (a preview, a measurement).
class SilentAnnouncer final : public ContentAnnouncer {
 public:
  void SendConverting() override {}
  void SendContentFrame(std::int16_t /*width*/, std::int16_t /*height*/,
                        std::string_view /*Type*/) override {}
};

}  // namespace lumaret

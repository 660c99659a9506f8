// What a conversion tells the handheld before its document: that it is converting, and the
// content frame with its type (kHtmlType for every page); and what it tells the operator. The
// pipeline implements it on the link; under protocol "1.1" both write nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumaret {

// The one fetched type the HTML simplifier takes, and the type the handheld is told for every
// page it gets (converted text and page markup, failure pages).
inline constexpr std::string_view kHtmlType = "text/html";

class ContentAnnouncer {
 public:
  virtual ~ContentAnnouncer() = default;
  // The status "converting".
  virtual void SendConverting() = 0;
  // The content frame: the document's width and height (0 for a page) and its type.
  virtual void SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type) = 0;
  // A line for the operator's log, such as a warning about the page; dropped unless overridden.
  virtual void Notice(std::string_view /*line*/) {}
};

// Announces nothing: for a conversion with no handheld to tell (a preview, a measurement).
class SilentAnnouncer final : public ContentAnnouncer {
 public:
  void SendConverting() override {}
  void SendContentFrame(std::int16_t /*width*/, std::int16_t /*height*/,
                        std::string_view /*Type*/) override {}
};

}  // namespace lumaret

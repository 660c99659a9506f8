// Size limits of what the handheld is sent.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumaret {

// A text page is cut to this many characters after its dump: the handheld's browser keeps no
// more.
inline constexpr std::size_t kMaxTextDocument = 10240;

// Whether a text conversion cuts the page to kMaxTextDocument, the one page the handheld gets,
// or leaves it whole for delivery in parts.
enum class TextCut { kToLimit, kWhole };

// The most of a converted page that is kept: the page markup renderer stops there and
// "output.htm" holds no more. A fetched body is at most [limits] max_body (32 MiB by default),
// and the HTML rules make it at most 5/3 as long, so only pathological markup (a 2-byte line can
// become a 29-byte tag) reaches it. The handheld gets the first kMaxTextDocument in any case.
inline constexpr std::size_t kMaxProcessedCopy = std::size_t{64} * 1024 * 1024;

// What ends a page that a conversion stopped at kMaxProcessedCopy.
inline constexpr std::string_view kCutNote = "<p>[The rest of the page was left out: too long]";

// The handheld's screen: pictures are shrunk to fit this square.
inline constexpr int kMaxPictureSide = 240;

}  // namespace lumaret

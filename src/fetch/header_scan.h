// Separating a saved HTTP response (headers, blank line, body) into its media type and body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

struct ResponseHead {
  std::string ContentType;    // the media type, lower-cased, parameters dropped; may be empty
  std::string charset;        // the field's charset parameter as written, unquoted; may be empty
  std::size_t bodyStart = 0;  // 0-based offset of the first body byte
  // The first "Content-Length" field, its name in any letter case, when its value is a number.
  std::optional<std::uintmax_t> contentLength;
  // The status line's code ("HTTP/1.1 403 Forbidden" gives 403); 0 when it names none.
  int status = 0;
  // The first "Retry-After" field's value, blanks around it removed; empty when there is none.
  std::string retryAfter;
};

// The header block is everything before the first empty line (lines end in CR LF or LF) and
// holds at least the status line. The first "Content-Type" field, its name in any letter case,
// gives the media type: blanks after the colon are skipped, the value is cut at ';' or a blank
// and lower-cased; a block without one gives the empty type. No complete header block fails
// with "no response".
Result<ResponseHead> ScanResponseHeaders(std::string_view response);

// The media type of a Content-Type field value: blanks skipped, cut at ';' or a blank,
// lower-cased.
std::string MediaType(std::string_view value);

// The charset parameter of a Content-Type field value ('text/html; charset="utf-8"' gives
// "utf-8"): the parameter name in any letter case, blanks around it skipped, quotes removed;
// empty when there is none.
std::string CharsetParameter(std::string_view value);

}  // namespace lumaret

// A site's refusal of the proxy told from its answer: a bot wall that asks for a browser check
// or a CAPTCHA, or a limit of requests. The signs are the rows of a table (refusal.cpp); the
// page that names the refusal offers a Web Archive copy and the same address again. Used only
// with [fetch] refusals=on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumaret {

// A Web Archive copy of url: the newest one it holds.
inline constexpr std::string_view kArchivePrefix = "http://web.archive.org/web/2/";

// The refusal page, end byte included, stays below this many bytes.
inline constexpr std::size_t kRefusalPageLimit = 2000;
// The parts of the page that may be left out for it to fit: the shown URL, the link to try
// again, the archive link.
inline constexpr int kRefusalPageParts = 3;

// What a server answered, as the signs read it.
struct Answer {
  int status = 0;               // the status line's code; 0 when unknown
  std::string_view retryAfter;  // the Retry-After field, empty when none
  std::string_view ContentType;
  std::string_view body;
};

struct Refusal {
  std::string_view sign;  // which sign it showed, for the log
  std::string reason;     // in plain words, to follow "The site refused Lumaret: "
};

// The first sign of the table that the answer shows; nothing for an answer that is no refusal.
std::optional<Refusal> RecogniseRefusal(const Answer& answer);

// "in 2 minutes" for a Retry-After of 120 (seconds are counted up to the next whole minute or
// hour beyond a minute); "after DATE" for a date; empty for an empty value.
std::string RetryWhen(std::string_view retryAfter);

// The short page for refusal of url: what refused and why, a link to kArchivePrefix + url and
// one to url. Parts that would not fit kRefusalPageLimit are left out (the shown URL first,
// then the link to try again, then the archive link), so the page always fits. shrink: how many
// parts to leave out at least (up to kRefusalPageParts), for a caller whose conversion makes the
// page longer.
std::string RefusalPage(const Refusal& refusal, std::string_view url, int shrink = 0);

// The archive link a failure page ends with: for a page not found or a host not reached. Empty
// for a URL with a name and password.
std::string ArchiveLink(std::string_view url);

}  // namespace lumaret

// Requests for the parts of the long page the pipeline keeps (convert/parts.h), and the short
// page for a part that cannot be served.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "convert/pages/parts.h"

namespace lumaret {

struct PartRequest {
  std::string id;
  std::size_t number = 0;  // 0: no number that can name a part
};

// The id and number of a part URL (kPartUrlPrefix + id + "/" + number); nothing when urlText
// does not begin with kPartUrlPrefix.
std::optional<PartRequest> ParsePartRequest(std::string_view urlText);

// Why request cannot be served from kept (nullptr: no page is kept), for the log; empty when
// it can.
std::string PartRefusal(const PartRequest& request, const PartedPage* kept);

// The page that says so and offers the first part of the page kept, if any.
std::string PartRefusalPage(const PartRequest& request, const PartedPage* kept);

}  // namespace lumaret

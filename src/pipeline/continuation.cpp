#include "pipeline/continuation.h"

#include <limits>

namespace lumaret {
namespace {

bool BelongsTo(const PartRequest& request, const PartedPage* kept) {
  return kept != nullptr && request.id == kept->Id();
}

}  // namespace

std::optional<PartRequest> ParsePartRequest(std::string_view urlText) {
  if (!urlText.starts_with(kPartUrlPrefix)) return std::nullopt;
  urlText.remove_prefix(kPartUrlPrefix.size());
  PartRequest request;
  const std::size_t slash = urlText.find('/');
  request.id = std::string(urlText.substr(0, slash));
  if (slash == std::string_view::npos || slash + 1 == urlText.size()) return request;
  std::size_t number = 0;
  for (const char c : urlText.substr(slash + 1)) {
    if (c < '0' || c > '9') return request;
    const auto digit = static_cast<std::size_t>(c - '0');
    if (number > (std::numeric_limits<std::size_t>::max() - digit) / 10) return request;
    number = number * 10 + digit;
  }
  request.number = number;
  return request;
}

std::string PartRefusal(const PartRequest& request, const PartedPage* kept) {
  if (!BelongsTo(request, kept)) return "the part asked for belongs to a page no longer kept";
  if (request.number < 1 || request.number > kept->Count()) {
    return "the page kept has " + std::to_string(kept->Count()) + " parts, not part " +
           (request.number == 0 ? std::string("asked for") : std::to_string(request.number));
  }
  return {};
}

std::string PartRefusalPage(const PartRequest& request, const PartedPage* kept) {
  std::string page;
  if (!BelongsTo(request, kept)) {
    page =
        "<title>Part not kept</title><b>That part belongs to a page that is no longer the "
        "last one.</b>";
  } else {
    page = "<title>No such part</title><b>The page has " + std::to_string(kept->Count()) +
           (kept->Count() == 1 ? " part" : " parts") +
           (request.number == 0 ? "." : ", not part " + std::to_string(request.number) + ".") +
           "</b>";
  }
  if (kept != nullptr) {
    page += "<p><a href=\"" + kept->PartUrl(1) + "\">The last page, part 1 of " +
            std::to_string(kept->Count()) + "</a>";
  }
  return page;
}

}  // namespace lumaret

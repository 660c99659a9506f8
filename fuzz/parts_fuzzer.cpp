// Arbitrary bytes as a converted page, its first two bytes choosing the part size (from 300, so
// that small pages split too). What must always hold: no crash; at least one part; every part,
// links included, within the size; every part's text a piece of the page that follows the last
// one, not empty unless tags were left out before it, which only a note can say; the texts joined
// with the gaps are the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/pages/parts.h"
#include "fuzz_support.h"

namespace {

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("parts_fuzzer", condition, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = 300 + (static_cast<std::size_t>(data[0]) << 8 | data[1]) % 12000;
  const std::string_view page(reinterpret_cast<const char*>(data) + 2, size - 2);
  const lumaret::PartedPage parted{std::string(page), "http://host/page.html", limit};
  Check(parted.Count() >= 1, "no part");
  std::size_t at = 0;
  for (std::size_t n = 1; n <= parted.Count(); ++n) {
    const std::string_view text = parted.Text(n);
    const std::string part = parted.Part(n);
    const auto offset = static_cast<std::size_t>(text.data() - parted.Page().data());
    Check(offset >= at, "a part before the end of the last one");
    const bool leftOut = offset > at;
    Check(!leftOut || (page[at] == '<' && part.find(" left out]") != std::string::npos),
          "a gap that is no tag left out with its note");
    Check(!text.empty() || page.empty() || leftOut, "an empty part");
    Check(part.size() <= limit, "a part beyond the size");
    at = offset + text.size();
  }
  Check(at == page.size(), "the parts do not reach the end of the page");
  return 0;
}

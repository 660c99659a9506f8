// Arbitrary bytes as a converted page, its first two bytes choosing the part size (from 300, so
// that small pages split too). What must always hold: no crash; at least one part; every part,
// links included, within the size; every part's text not empty; the texts joined are the page
// byte for byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/parts.h"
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
  std::string joined;
  for (std::size_t n = 1; n <= parted.Count(); ++n) {
    const std::string_view text = parted.Text(n);
    Check(!text.empty() || page.empty(), "an empty part");
    Check(parted.Part(n).size() <= limit, "a part beyond the size");
    joined += text;
  }
  Check(joined == page, "the parts do not join into the page");
  return 0;
}

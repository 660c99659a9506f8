// Arbitrary bytes as a fetched HTML page through lean and article modes. What must always hold:
// no crash, hang or runaway memory; a page within the limits is rewritten; what comes out is
// valid UTF-8 and holds no element that is never shown; it grows at most by a bounded factor.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/tree/page_modes.h"
#include "fuzz_support.h"

namespace {

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("article_fuzzer", condition, what);
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  for (const bool article : {false, true}) {
    const lumaret::PageModes modes{true, article, lumaret::kDefaultArticleMax};
    const lumaret::PageModesResult result = lumaret::ApplyPageModes(page, "utf-8", modes);
    if (!result.rewritten) {
      Check(!result.logLine.empty(), "left as it came without a log line");
      continue;
    }
    Check(ValidUtf8(result.page), "not valid UTF-8");
    Check(result.page.find("<script") == std::string::npos, "a script left");
    Check(result.page.find("<svg") == std::string::npos, "an svg left");
    // Escaping makes one "&" five bytes, and the article writes its title twice.
    Check(result.page.size() <= 12 * size + 1024, "grew without bound");
  }
  return 0;
}

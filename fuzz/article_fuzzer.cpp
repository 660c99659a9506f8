// Arbitrary bytes as a fetched HTML page, decoded as the proxy decodes a UTF-8 one, through lean
// and article modes. What must always hold: no crash, hang or runaway memory; a page within the
// limits is rewritten; what comes out is valid UTF-8 and holds no element that is never shown; it
// grows at most by a bounded factor.
// The limits that keep a page from the modes lie far past the fuzzer's input lengths, so an
// input whose first byte is kRepeat is the rest repeated to kRepeatedSize bytes (past the
// unclosed tags and the tree's size), and one whose first byte is kSmallMax is the rest with
// article_max set by its next byte (times 64 bytes). Any other input is the page as it is.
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

constexpr char kRepeat = '\x01';
constexpr char kSmallMax = '\x02';
constexpr std::size_t kRepeatedSize = 300000;
constexpr std::size_t kMaxStep = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string repeated;
  std::size_t articleMax = lumaret::kDefaultArticleMax;
  if (input.size() > 1 && input[0] == kRepeat) {
    input.remove_prefix(1);
    while (repeated.size() < kRepeatedSize) repeated.append(input);
    input = repeated;
  } else if (input.size() > 2 && input[0] == kSmallMax) {
    articleMax = static_cast<unsigned char>(input[1]) * kMaxStep;
    input.remove_prefix(2);
  }
  const lumaret::DecodedPage page = lumaret::DecodePage(std::string(input), "utf-8").value();
  for (const bool article : {false, true}) {
    const lumaret::PageModes modes{true, article, articleMax};
    const lumaret::PageModesResult result = lumaret::ApplyPageModes(page, modes);
    if (!result.rewritten) {
      Check(!result.logLine.empty(), "left as it came without a log line");
      continue;
    }
    Check(ValidUtf8(result.page), "not valid UTF-8");
    Check(result.page.find("<script") == std::string::npos, "a script left");
    Check(result.page.find("<svg") == std::string::npos, "an svg left");
    Check(result.page.size() <= lumaret::kMaxGrowth * page.fetchedSize + lumaret::kGrowthAllowance,
          "grew without bound");
  }
  return 0;
}

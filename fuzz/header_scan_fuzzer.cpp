// Arbitrary bytes as the response file the downloader saved. What must always hold: no crash; a
// found header block ends in an empty line just before bodyStart, within the input; the media
// type is lower-case and holds no ';' and no blank.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/text8.h"
#include "fetch/header_scan.h"
#include "fuzz_support.h"

namespace {

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("header_scan_fuzzer", condition, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view response(reinterpret_cast<const char*>(data), size);
  const lumaret::Result<lumaret::ResponseHead> head = lumaret::ScanResponseHeaders(response);
  if (!head) {
    Check(head.error() == "no response", "an unexpected failure");
    Check(response.starts_with("\n") || response.starts_with("\r\n") ||
              (response.find("\n\n") == std::string_view::npos &&
               response.find("\n\r\n") == std::string_view::npos),
          "a blank line after the status line was missed");
    return 0;
  }
  const std::size_t start = head->bodyStart;
  Check(start >= 2 && start <= size, "bodyStart outside the input");
  const std::string_view block = response.substr(0, start);
  Check(block.ends_with("\n\n") || block.ends_with("\n\r\n"), "the block does not end blank");
  Check(!block.starts_with("\n") && !block.starts_with("\r\n"), "no status line");
  // The block holds exactly one empty line, its last.
  const std::string_view lines = block.substr(0, block.ends_with("\r\n") ? start - 2 : start - 1);
  Check(lines.find("\n\n") == std::string_view::npos &&
            lines.find("\n\r\n") == std::string_view::npos,
        "an earlier empty line was passed over");
  for (const char c : head->ContentType) {
    const auto byte = static_cast<unsigned char>(c);
    Check(lumaret::FoldCase(byte) == byte, "the media type is not lower-case");
    Check(c != ';' && c != ' ' && c != '\t', "the media type holds ';' or a blank");
    Check(c != '\n', "the media type holds a line feed");
  }
  return 0;
}

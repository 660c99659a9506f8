// Arbitrary bytes as the picture file the converter left. What must always hold: no crash; a
// picture that is read has sides of 1 to kMaxPictureSide and is exactly its header and
// height * ceil(width / 8) row bytes, those of the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/limits.h"
#include "convert/pages/picture.h"
#include "fuzz_support.h"

namespace {

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("pbm_fuzzer", condition, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const lumaret::Result<lumaret::Picture> picture = lumaret::ReadPbm(file);
  if (!picture) {
    Check(!picture.error().empty(), "a failure without a reason");
    return 0;
  }
  const int width = picture->width;
  const int height = picture->height;
  Check(width >= 1 && width <= lumaret::kMaxPictureSide, "width outside 1..240");
  Check(height >= 1 && height <= lumaret::kMaxPictureSide, "height outside 1..240");
  const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  const std::size_t rowBytes = static_cast<std::size_t>(height) * ((width + 7) / 8);
  const std::string& document = picture->document;
  Check(document.size() == header.size() + rowBytes, "the document is not header plus rows");
  Check(document.starts_with(header), "the document does not start with its header");
  const std::string_view rows = std::string_view(document).substr(header.size());
  Check(file.size() >= rowBytes && file.find(rows, 3) != std::string_view::npos,
        "the rows are not the file's");
  return 0;
}

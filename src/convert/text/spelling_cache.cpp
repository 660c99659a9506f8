#include "convert/text/spelling_cache.h"

#include <array>

namespace lumaret {

Spellings& TheSpellings(HandheldCharset charset) {
  static std::array<Spellings, 2> spellings;
  return spellings[charset == HandheldCharset::kWindows1250 ? 0 : 1];
}

}  // namespace lumaret

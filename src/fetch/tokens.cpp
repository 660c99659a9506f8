#include "fetch/tokens.h"

#include <limits>

namespace lumaret {

std::string ReadPar(std::string_view From, std::int16_t& ParPos) {
  // The cursor is 16-bit: the text is read as at most kMaxReadParText characters, so that the
  // position after the last separator still fits.
  if (From.size() > kMaxReadParText) From = From.substr(0, kMaxReadParText);
  const bool needsSeparator = From.empty() || From.back() != ' ';
  const std::size_t length = From.size() + (needsSeparator ? 1 : 0);
  const std::size_t start = ParPos < 1 ? 1 : static_cast<std::size_t>(ParPos);
  if (start > length) return {};

  std::size_t p = start;  // 1-based, as ParPos
  while (p <= From.size() && From[p - 1] != ' ' && From[p - 1] != '\r') ++p;
  // p is now at a separator: one inside From, or the appended space at length.
  ParPos = static_cast<std::int16_t>(p + 1);
  return std::string(From.substr(start - 1, p - start));
}

std::string ChopOff(std::string_view Victim) {
  const std::size_t slash = Victim.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(Victim.substr(0, slash + 1));
}

}  // namespace lumaret

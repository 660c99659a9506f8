// The token reader of request resolution, and ChopOff, the directory of a URL. Positions are
// 1-based, as the cursor ParPos is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumaret {

// ReadPar reads at most this many characters of a text: with the separator it appends, the
// cursor past the last token still fits its 16 bits.
inline constexpr std::size_t kMaxReadParText = 32765;

// Returns the token of From that starts at ParPos, ended by a space or CR (a space is appended to
// a text that does not end with one), and moves ParPos past the separator. Beyond the end: the
// empty token, ParPos unchanged. A ParPos below 1 reads from 1.
std::string ReadPar(std::string_view From, std::int16_t& ParPos);

// Victim up to and including its last "/"; empty when it has none.
std::string ChopOff(std::string_view Victim);

}  // namespace lumaret

// The token reader shared by request resolution, the header scan and the picture reader.
// Positions are 1-based, as the cursor ParPos is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumaret {

// Returns the token of From that starts at ParPos, ended by a space or CR (a space is appended to
// a text that does not end with one), and moves ParPos past the separator. Beyond the end: the
// empty token, ParPos unchanged.
std::string ReadPar(std::string_view From, std::int16_t& ParPos);

// Victim up to and including its last "/"; empty when it has none.
std::string ChopOff(std::string_view Victim);

}  // namespace lumaret

// The handheld's code page as ICU knows it: which characters Windows-1250 has, and their bytes.
// The system's own spellings (handheld_writer.h) come before this table for the few characters
// the handheld shows otherwise (c, s, z with caron).
#pragma once

#include <cstdint>

namespace lumaret {

// The Windows-1250 byte of c, or 0 when the code page lacks it; 0 for ASCII and the C1 controls,
// which are no concern of the table. The table is made on the first call.
std::uint8_t Windows1250Byte(char32_t c);

}  // namespace lumaret

// Text that other programs write in the system's character set (the one of the locale, as set
// up at start) brought to the 8-bit Windows-1250 form every string of the proxy has.
#pragma once

#include <string>
#include <string_view>

namespace lumaret {

// A character the code page lacks becomes its nearest spelling or "?". A byte that is not valid
// in the system's character set stays as it is: such bytes are most often the handheld's own
// (a URL it sent, echoed back), which are Windows-1250 already. ASCII passes unchanged.
std::string SystemTextToWindows1250(std::string_view text);

}  // namespace lumaret

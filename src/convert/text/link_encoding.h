// A character beyond ASCII in a link's address, written so that the link still leads where it
// did on a handheld that cannot show the character: its UTF-8 bytes in %XX form, as the URL
// Standard percent-encodes them.
#pragma once

#include <string>

namespace lumaret {

void AppendPercentEncoded(char32_t c, std::string& out);

}  // namespace lumaret

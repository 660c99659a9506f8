// What the handheld's font can show: the charset a page is written in for it.
#pragma once

namespace lumaret {

enum class HandheldCharset { kWindows1250, kAscii };

}  // namespace lumaret

// The worked example of the HTML simplifier: a seven-line page and the one line it becomes.
#pragma once

#include <string_view>

namespace lumaret {

inline constexpr const char* kWorkedExample =
    "<html><head><title>News</title>\r\n"
    "<script>var n = 1;</script>\r\n"
    "</head><body bgcolor=white>\r\n"
    "<div class=top><STRONG>Today</STRONG> in   <em>brief</em></div>\r\n"
    "<table border=1><tr><td>Price</td><td align=right>10</td></tr></table>\r\n"
    "<p>See <a href=next.htm>next</a> page.</p><!-- footer -->\r\n"
    "</body></html>\r\n";

inline constexpr const char* kWorkedResult =
    "<title>News</title><b>Today</b>in<i>brief</i><p><hr><table border=1><br> | Price<td "
    "align=right>10<hr><p>See<a href=next.htm>next</a>page.";
// The example's stated size: a slip in the expected text shows here, not as a second failure.
static_assert(std::string_view(kWorkedResult).size() == 138);

}  // namespace lumaret

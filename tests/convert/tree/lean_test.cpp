// Lean on its own, with the real parser: what each kind of markup becomes.
#include "convert/tree/lean.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace lumaret {
namespace {

std::string Lean(std::string_view page) {
  static constexpr std::array<AttributeNames, 1> kReaders = {AttributeNames(kLeanAttributes)};
  return LeanPage(HtmlTree(page, kReaders));
}

TEST(Lean, KeepsWhatTheHandheldUsesAndDropsTheRest) {
  struct Case {
    std::string_view what;
    std::string_view page;
    std::string_view kept;
    std::string_view dropped;
  };
  const Case cases[] = {
      {"a link's address, not its handlers", "<p><a href=\"/x\" onclick=\"go()\">x</a>",
       "<a href=\"/x\">x</a>", "onclick"},
      {"no script address", "<p><a href=\"javascript:go()\">x</a>", "x", "javascript"},
      {"script, style and comments", "<p>a<script>s()</script><style>p{}</style><!-- c -->b",
       "ab", "s()"},
      {"the title of the head only", "<head><title>T</title><meta name=a content=b></head>x",
       "<title>T</title>", "<meta"},
      {"a hidden element", "<p>a<span hidden>h</span><span style=\"display: none\">n</span>b",
       "ab", "h</span>"},
      {"blanks as written in a listing", "<listing>a   b</listing>", "a   b", "-"},
      {"a run of blanks elsewhere as one", "<p>a   \n  b", "a b", "a  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    const std::string lean = Lean(c.page);
    EXPECT_NE(lean.find(c.kept), std::string::npos) << lean;
    if (c.dropped != "-") {
      EXPECT_EQ(lean.find(c.dropped), std::string::npos) << lean;
    }
  }
}

}  // namespace
}  // namespace lumaret

#include "pipeline/own_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/limits.h"

namespace lumaret {
namespace {

TEST(OwnPagesTest, PagesServedAreNewestFirstEachOnceAndAtMostTwenty) {
  ServedPages served;
  for (int i = 1; i <= 25; ++i) served.Add("http://host/" + std::to_string(i));
  served.Add("http://host/10");
  ASSERT_EQ(served.Urls().size(), kMaxServedPages);
  EXPECT_EQ(served.Urls()[0], "http://host/10");
  EXPECT_EQ(served.Urls()[1], "http://host/25");
  EXPECT_EQ(served.Urls().back(), "http://host/6");
  served.Clear();
  EXPECT_TRUE(served.Urls().empty());
}

// Twenty long addresses do not push the help out of the handheld's limit: pages served that
// would not fit are left out, each link whole.
TEST(OwnPagesTest, StartPageKeepsWithinTheLimitWithItsHelp) {
  ServedPages served;
  for (int i = 0; i < 20; ++i)
    served.Add("http://host/" + std::to_string(i) + std::string(900, 'x'));
  const std::string page =
      StartPage({{"d", "Web search"}}, {{"Mine", "http://host/?a=1&b=\"2\""}}, served);
  EXPECT_LE(page.size(), kMaxTextDocument);
  EXPECT_TRUE(page.ends_with("lead to the others.")) << page.substr(page.size() - 100);
  EXPECT_NE(page.find("<a href=\"http://host/?a=1&amp;b=&quot;2&quot;\">Mine</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"http://host/19x"), std::string::npos);
  EXPECT_NE(page.find(">http://host/19" + std::string(46, 'x') + "...</a>"), std::string::npos);
  EXPECT_EQ(page.find("http://host/0x"), std::string::npos);
}

}  // namespace
}  // namespace lumaret

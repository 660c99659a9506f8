#include "convert/text/spelling_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaret {
namespace {

// A spelling is made once while it is remembered; past the bound all are forgotten and made
// again, so the memory stays bounded however many pages come.
TEST(SpellingCache, MakesEachOnceAndForgetsPastTheBound) {
  RememberedSpellings<char32_t, std::string> remembered;
  std::size_t made = 0;
  const auto make = [&made](char32_t c) {
    ++made;
    return std::to_string(static_cast<unsigned>(c));
  };
  EXPECT_EQ(remembered.Find(7, make), "7");
  EXPECT_EQ(remembered.Find(7, make), "7");
  EXPECT_EQ(made, 1u);
  for (char32_t c = 100; c < 100 + kRememberedSpellings; ++c) remembered.Find(c, make);
  EXPECT_EQ(made, 1 + kRememberedSpellings);
  EXPECT_EQ(remembered.Find(7, make), "7");
  EXPECT_EQ(made, 2 + kRememberedSpellings);
}

}  // namespace
}  // namespace lumaret

/*
 * Checks the token reader and the directory cutter through tables of cases. ReadPar takes its
 * cursor by reference, so its cases list successive reads of one text and compare the cursor as
 * well as the token. Positions count from 1, and a read that meets a separator leaves the cursor
 * just past it.
 */
#include "fetch/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaret {
namespace {

struct ReadCase {
  const char* name;
  std::string from;
  std::int16_t start;
  // Each read in turn: the token and the cursor after it.
  std::vector<std::pair<std::string, std::int16_t>> reads;
};

TEST(ReadParTest, ReadsSuccessiveTokens) {
  const ReadCase cases[] = {
      {"one token, space appended", "abc", 1, {{"abc", 5}, {"", 5}}},
      {"two spaces give an empty token", "a  b", 1, {{"a", 3}, {"", 4}, {"b", 6}, {"", 6}}},
      {"empty text", "", 1, {{"", 2}, {"", 2}}},
      {"beyond the end", "abc", 6, {{"", 6}}},
      {"CR separates, LF does not", "ab\rcd\nef", 1, {{"ab", 4}, {"cd\nef", 10}}},
      {"tab belongs to the token", "a\tb c", 1, {{"a\tb", 5}, {"c", 7}}},
      {"trailing space is not doubled", "ab ", 1, {{"ab", 4}, {"", 4}}},
      {"from the middle", "GET x y", 5, {{"x", 7}, {"y", 9}}},
      {"separator at the cursor", " a", 1, {{"", 2}, {"a", 4}}},
      {"cursor below 1 reads from 1", "ab", 0, {{"ab", 4}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives outside the read loop, as each read starts where the last one stopped. For "a  b" the
    // cursor goes 1, 3, 4, 6: the appended space at position 5 ends "b".
    std::int16_t ParPos = c.start;
    for (const auto& [token, after] : c.reads) {
      EXPECT_EQ(ReadPar(c.from, ParPos), token);
      EXPECT_EQ(ParPos, after);
    }
  }
}

TEST(ReadParTest, LongTextKeepsTheCursorInItsSixteenBits) {
  const std::string huge(40000, 'x');
  std::int16_t ParPos = 1;
  EXPECT_EQ(ReadPar(huge, ParPos), std::string(kMaxReadParText, 'x'));
  // The text is cut to kMaxReadParText characters and the appended space follows, hence + 2; a
  // wrapped cursor would be negative.
  EXPECT_EQ(ParPos, static_cast<std::int16_t>(kMaxReadParText + 2));
  EXPECT_EQ(ReadPar(huge, ParPos), "");
  EXPECT_GT(ParPos, 0);
}

TEST(ChopOffTest, KeepsUpToTheLastSlash) {
  const struct {
    const char* victim;
    const char* expected;
  } cases[] = {
      {"http://host/a/b.html", "http://host/a/"},
      {"http://host/a/", "http://host/a/"},
      {"abc", ""},
      {"", ""},
      {"/", "/"},
      {"http://host", "http://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.victim);
    EXPECT_EQ(ChopOff(c.victim), c.expected);
  }
}

}  // namespace
}  // namespace lumaret

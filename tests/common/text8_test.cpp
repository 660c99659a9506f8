/*
 * Pins the byte-wise text helpers: case folding in Windows-1250, lenient number reading, rounding
 * into a chosen integer type, and decoding to UTF-8. The tests share no state and call the
 * functions directly with small inputs.
 */
#include "common/text8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumaret {
namespace {

TEST(FoldCase, PairsAreExactlyTheListedOnes) {
  int pairs = 0;
  for (int c = 0; c < 256; ++c) {
    if (FoldCase(static_cast<unsigned char>(c)) != c) ++pairs;
  }
  // 26 ASCII letters, 10 listed pairs, 31 of C0-DE less D7.
  EXPECT_EQ(pairs, 26 + 10 + 30);
  EXPECT_EQ(FoldCase(0xC8), 0xE8);
  EXPECT_EQ(FoldCase(0xD7), 0xD7);
  EXPECT_EQ(FoldCase(0xBC), 0xBE);
  EXPECT_EQ(CasePartner(0xBE), 0xBC);
  // Bytes without a partner must come back unchanged from both functions; '@' and '[' lie just
  // outside A-Z and catch a range that is one too wide.
  for (int c : {0xA0, 0xA1, 0xB5, 0xDF, 0xFF, int('0'), int('['), int('@')}) {
    EXPECT_EQ(FoldCase(static_cast<unsigned char>(c)), c) << c;
    EXPECT_EQ(CasePartner(static_cast<unsigned char>(c)), c) << c;
  }
  EXPECT_TRUE(EqualsFolded("\x8A" "Abc", "\x9A" "aBC"));
  EXPECT_FALSE(EqualsFolded("ab", "abc"));
}

TEST(ReadLenientNumber, ReadsWhatTheOverviewDescribes) {
  struct Case {
    const char* text;
    // Blanks are dropped even between digits, so "240 180" reads as 240180, while "3 x 4" stops at
    // the x with 3. D works as an exponent letter like E.
    double expected;
  } cases[] = {
      {"", 0},          {"abc", 0},        {"65", 65},       {" 6 5", 65},    {"\t1\n2", 12},
      {"-3", -3},       {"+4", 4},         {"65.5", 65.5},   {".5", 0.5},     {"5.", 5},
      {"1e3", 1000},    {"1D2", 100},      {"2d-1", 0.2},    {"1e", 1},       {"12abc", 12},
      {"3 x 4", 3},     {"-", 0},          {".", 0},         {"1.2.3", 1.2},  {"240 180", 240180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(ReadLenientNumber(c.text), c.expected);
  }
}

TEST(RoundHalfEven, TiesGoToEvenAndRangeIsChecked) {
  EXPECT_EQ(RoundHalfEven<std::int16_t>(65.5), 66);
  EXPECT_EQ(RoundHalfEven<std::int16_t>(66.5), 66);
  EXPECT_EQ(RoundHalfEven<std::int16_t>(-0.5), 0);
  EXPECT_EQ(RoundHalfEven<std::int16_t>(32767.4), 32767);
  // The range applies to the rounded value: 32767.5 ties to the even 32768, which no int16 holds,
  // while 32767.4 becomes 32767 and fits.
  EXPECT_FALSE(RoundHalfEven<std::int16_t>(32767.5).has_value());
  EXPECT_FALSE(RoundHalfEven<std::int16_t>(-32768.6).has_value());
  EXPECT_FALSE(RoundHalfEven<std::int32_t>(HUGE_VAL).has_value());
  EXPECT_EQ(RoundHalfEven<std::int32_t>(1e9), 1000000000);
}

TEST(Windows1250ToUtf8, DecodesAndMakesControlsVisible) {
  // The literals are split because a hex escape would otherwise take the following "a" as another
  // digit.
  EXPECT_EQ(Windows1250ToUtf8("\xE8" "a\x8A"), "\xC4\x8D" "a\xC5\xA0");
  EXPECT_EQ(Windows1250ToUtf8(std::string("\x04\x1B[2J\x7F\t", 7)),
            "\xE2\x90\x84\xE2\x90\x9B[2J\xE2\x90\xA1\t");
  EXPECT_EQ(Windows1250ToUtf8(std::string(1, '\0')), "\xE2\x90\x80");
  EXPECT_EQ(Windows1250ToUtf8("\x81"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace lumaret

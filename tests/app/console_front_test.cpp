#include "app/console_front.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/text_entry.h"

namespace lumaret {
namespace {

// Everything the front printed, read back from a temporary file.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[256];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  return text;
}

TEST(ConsoleFront, PrintsEachLineInUtf8AsItComes) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::istringstream in;
  int yields = 0;
  ConsoleFront front(out, err, in, [&] { ++yields; });

  front.SetLogText("one\r\ntwo\r\nthree");
  front.Clear();
  front.AppendToLog("RECEIVED: \x04\x1B[2J\xE8");
  front.AppendToLog("");
  front.ShowFatal("Invalid protocol chosen! Check your ConfigB2.ini file.", "");
  front.ShowFatal("first", "second");

  EXPECT_EQ(Contents(out), "one\ntwo\nthree\n\nRECEIVED: \u2404\u241B[2J\u010D\n\n");
  EXPECT_EQ(Contents(err), "Invalid protocol chosen! Check your ConfigB2.ini file.\nfirst\nsecond\n");
  EXPECT_EQ(yields, 2);
  std::fclose(out);
  std::fclose(err);
}

TEST(ConsoleFront, PromptReadsOneLineAndEndOfInputGivesEmpty) {
  std::FILE* out = std::tmpfile();
  std::istringstream in("http://a/\xC4\x8D\r\nhttp://b/\n");
  ConsoleFront front(out, stderr, in, nullptr);
  EXPECT_EQ(front.AskAbsoluteUrl(), "http://a/\xE8");
  EXPECT_EQ(front.AskAbsoluteUrl(), "http://b/");
  EXPECT_EQ(front.AskAbsoluteUrl(), "");
  EXPECT_EQ(front.AskAbsoluteUrl(), "");
  EXPECT_EQ(Contents(out), "Absolute URL:\nAbsolute URL:\nAbsolute URL:\nAbsolute URL:\n");
  std::fclose(out);
}

TEST(Windows1250FromUnicode, EncodesTheCodePageAndMarksTheRest) {
  EXPECT_EQ(Windows1250FromUnicode(QString::fromUtf8("abc \u010D\u0161\u017E\u010C\u20AC")),
            "abc \xE8\x9A\x9E\xC8\x80");
  EXPECT_EQ(Windows1250FromUnicode(QString::fromUtf8("\u4E2D")), "?");
}

}  // namespace
}  // namespace lumaret

#include "app/console_front.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>

#include <chrono>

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
  int yields = 0;
  ConsoleFront front(out, err, -1, [&] { ++yields; });  // no prompt here: no input

  front.SetLogText("one\r\ntwo\r\nthree");
  front.Clear();
  front.AppendToLog("RECEIVED: \x04\x1B[2J\xE8");
  front.AppendToLog("");
  front.ShowFatal("Invalid protocol chosen! Check your ConfigB2.ini file.", "");
  front.ShowFatal("first", "second");

  EXPECT_EQ(Contents(out), "one\ntwo\nthree\n\nRECEIVED: \u2404\u241B[2J\u010D\n\n");
  EXPECT_EQ(Contents(err),
            "Invalid protocol chosen! Check your ConfigB2.ini file.\nfirst\nsecond\n");
  EXPECT_EQ(yields, 2);
  std::fclose(out);
  std::fclose(err);
}

// A pipe the prompt reads; what the test writes arrives as typed.
class TypedInput {
 public:
  TypedInput() { EXPECT_EQ(::pipe(m_ends), 0); }
  ~TypedInput() {
    for (const int fd : m_ends) {
      if (fd >= 0) ::close(fd);
    }
  }
  TypedInput(const TypedInput&) = delete;
  TypedInput& operator=(const TypedInput&) = delete;
  int fd() const { return m_ends[0]; }
  void Type(const std::string& text) const {
    EXPECT_EQ(::write(m_ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void End() {
    ::close(m_ends[1]);
    m_ends[1] = -1;
  }

 private:
  int m_ends[2] = {-1, -1};
};

TEST(ConsoleFront, PromptReadsOneLineAndAnEmptyOneOrEndOfInputIsACancel) {
  std::FILE* out = std::tmpfile();
  TypedInput in;
  in.Type("http://a/\xC4\x8D\r\nhttp://b/\n\n");
  in.End();
  ConsoleFront front(out, stderr, in.fd(), nullptr);
  EXPECT_EQ(front.AskAbsoluteUrl(), "http://a/\xE8");
  EXPECT_EQ(front.AskAbsoluteUrl(), "http://b/");
  EXPECT_EQ(front.AskAbsoluteUrl(), "");
  EXPECT_EQ(front.PromptCancelReason(), "nothing was typed");
  EXPECT_EQ(front.AskAbsoluteUrl(), "");
  EXPECT_EQ(front.PromptCancelReason(), "standard input is closed");
  EXPECT_EQ(Contents(out),
            "Absolute URL:\nAbsolute URL:\nAbsolute URL:\nPROMPT CANCELLED: nothing was typed\n"
            "Absolute URL:\nPROMPT CANCELLED: standard input is closed\n");
  std::fclose(out);
}

TEST(ConsoleFront, PromptGivesUpAtItsLimitOrOnAStopAndTheNextOneReads) {
  struct Case {
    const char* name;
    bool stop;
    const char* logged;
  };
  const Case cases[] = {
      {"nobody types", false, "PROMPT CANCELLED: no answer within 1 s"},
      {"a stop signal", true, "PROMPT CANCELLED: Lumaret is ending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* out = std::tmpfile();
    TypedInput in;
    ConsoleFront front(out, stderr, in.fd(), nullptr);
    bool stop = false;
    front.SetPromptLimits({std::chrono::seconds(1), [&] { return stop; }, nullptr});
    stop = c.stop;
    EXPECT_EQ(front.AskAbsoluteUrl(), "");
    EXPECT_EQ(Contents(out), std::string("Absolute URL:\n") + c.logged + "\n");
    stop = false;
    in.Type("http://next/\n");
    EXPECT_EQ(front.AskAbsoluteUrl(), "http://next/");
    std::fclose(out);
  }
}

TEST(Windows1250FromUnicode, EncodesTheCodePageAndMarksTheRest) {
  EXPECT_EQ(Windows1250FromUnicode(QString::fromUtf8("abc \u010D\u0161\u017E\u010C\u20AC")),
            "abc \xE8\x9A\x9E\xC8\x80");
  EXPECT_EQ(Windows1250FromUnicode(QString::fromUtf8("\u4E2D")), "?");
}

}  // namespace
}  // namespace lumaret

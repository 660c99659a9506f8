#include "app/log_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/fake_clock.h"

namespace lumaret {
namespace {

using std::chrono::milliseconds;

class RecordingFront : public OperatorFront {
 public:
  void AppendToLog(std::string_view What) override { lines.emplace_back(What); }
  void Clear() override { lines.emplace_back("<clear>"); }
  void SetLogText(std::string_view Text) override { lines.emplace_back(Text); }
  void ShowFatal(const std::string& message, const std::string&) override {
    lines.push_back("fatal " + message);
  }
  std::string AskAbsoluteUrl() override {
    LogPromptCancelled(std::string("nothing was typed"));
    return {};
  }
  std::vector<std::string> lines;
};

// Each step: the time that passes, then the line ("<clear>": the log is emptied, "<prompt>": the
// operator is asked).
struct Step {
  int afterMs;
  const char* line;
};

TEST(LogSink, ALineRepeatedWithinASecondIsCountedAndTheCountEndsTheRun) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"different lines", {{0, "A"}, {0, "B"}, {0, "A"}}, {"A", "B", "A"}},
      {"a run ended by another line",
       {{0, "A"}, {100, "A"}, {100, "A"}, {0, "B"}},
       {"A", "REPEATED: 2 more times", "B"}},
      {"one copy", {{0, "A"}, {0, "A"}, {0, "B"}}, {"A", "REPEATED: 1 more time", "B"}},
      {"a second apart", {{0, "A"}, {1000, "A"}}, {"A", "A"}},
      // Measured from the copy written last: a steady flood writes the line once a second.
      {"a flood",
       {{0, "A"}, {600, "A"}, {600, "A"}, {600, "A"}, {0, "B"}},
       {"A", "REPEATED: 1 more time", "A", "REPEATED: 1 more time", "B"}},
      {"ended by emptying the log",
       {{0, "A"}, {0, "A"}, {0, "<clear>"}, {0, "A"}},
       {"A", "REPEATED: 1 more time", "<clear>", "A"}},
      {"ended by the prompt",
       {{0, "A"}, {0, "A"}, {0, "<prompt>"}},
       {"A", "REPEATED: 1 more time", "PROMPT CANCELLED: nothing was typed"}},
      {"masked before they are compared",
       {{0, "RECEIVED: http://u:p@h/"}, {0, "RECEIVED: http://u:q@h/"}},
       {"RECEIVED: http://u:***@h/", "REPEATED: 1 more time"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingFront front;
    FakeClock clock;
    {
      LogSink sink(front, clock);
      sink.SetPromptLimits({});
      for (const Step& step : c.steps) {
        clock.Advance(milliseconds(step.afterMs));
        const std::string line = step.line;
        if (line == "<clear>") {
          sink.Clear();
        } else if (line == "<prompt>") {
          EXPECT_EQ(sink.AskAbsoluteUrl(), "");
        } else {
          sink.AppendToLog(line);
        }
      }
    }
    EXPECT_EQ(front.lines, c.written);
  }
}

TEST(LogSink, TheCountOfARunIsWrittenWhenLumaretEnds) {
  RecordingFront front;
  FakeClock clock;
  {
    LogSink sink(front, clock);
    for (int i = 0; i < 3; ++i) sink.AppendToLog("ERROR: x");
  }
  EXPECT_EQ(front.lines, (std::vector<std::string>{"ERROR: x", "REPEATED: 2 more times"}));
}

}  // namespace
}  // namespace lumaret

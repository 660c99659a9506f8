// The operator's prompt of the "a" shortcut in the console: one line of standard input.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/proxy_harness.h"

namespace lumaret::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PromptE2e, ConsoleReadsTheAbsoluteUrlFromStandardInput) {
  ProxyHarness proxy;
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("lumaret.invalid")) << proxy.Stderr();
  // Written before the request, so the line already waits in the pipe when the prompt opens. Port
  // 9 on the loopback keeps the fetch that follows from depending on a real server.
  proxy.WriteToStdin("http://127.0.0.1:9/typed\n");
  proxy.WriteToProxy("GET /x/ a\r\x04\r");
  ASSERT_TRUE(proxy.WaitForLogText("Absolute URL:")) << proxy.Stdout();
  // The search is case-sensitive: the mixed-case text above is the prompt itself, this upper-case
  // one is the log of the URL taken from it.
  EXPECT_TRUE(proxy.WaitForLogText("ABSOLUTE URL: http://127.0.0.1:9/typed")) << proxy.Stdout();
}

TEST(PromptE2e, NobodyAnsweringCountsAsACancelAndTheNextRequestIsHeard) {
  ProxyOptions options;
  options.settingsText = "[limits]\nprompt_timeout=1\n";
  ProxyHarness proxy(options);
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("lumaret.invalid")) << proxy.Stderr();
  proxy.WriteToProxy("GET /x/ a\r\x04\r");
  ASSERT_TRUE(proxy.WaitForLogText("PROMPT CANCELLED: no answer within 1 s")) << proxy.Stdout();
  // Also waits until the proxy listens again; a second request sent earlier could be thrown away
  // with the first.
  EXPECT_TRUE(proxy.ReadAnswer().ended) << proxy.Stdout();

  // Sent only after the first prompt was given up, so this line can answer only the second one.
  proxy.WriteToStdin("http://127.0.0.1:9/later\n");
  proxy.WriteToProxy("GET /x/ a\r\x04\r");
  EXPECT_TRUE(proxy.WaitForLogText("ABSOLUTE URL: http://127.0.0.1:9/later")) << proxy.Stdout();
}

TEST(PromptE2e, StopSignalEndsTheWaitingPromptAtOnce) {
  ProxyHarness proxy;  // the default limit: two minutes
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("lumaret.invalid")) << proxy.Stderr();
  proxy.WriteToProxy("GET /x/ a\r\x04\r");
  ASSERT_TRUE(proxy.WaitForLogText("Absolute URL:")) << proxy.Stdout();
  proxy.Signal(SIGTERM);
  // Zero means the proxy ended by itself; death by the signal would be reported as -15. Ten
  // seconds is far below the two-minute prompt limit, so running into that limit would fail here.
  EXPECT_EQ(proxy.WaitForExit(std::chrono::seconds(10)), 0) << proxy.Stdout();
  EXPECT_THAT(proxy.Stdout(), ::testing::HasSubstr("PROMPT CANCELLED: Lumaret is ending"));
}

TEST(PromptE2e, APromptThatGivesNoUrlFetchesNothingAndTheHandheldIsToldWhy) {
  struct Case {
    const char* name;
    // Opens /dev/null as standard input, which is at its end from the first read. Otherwise
    // standard input is a pipe that stays open and silent.
    bool stdinNull;
    std::string settings;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"standard input at /dev/null", true, "", "standard input is closed"},
      {"nobody answers", false, "[limits]\nprompt_timeout=1\n", "no answer within 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyOptions options;
    options.stdinNull = c.stdinNull;
    options.settingsText = c.settings;
    ProxyHarness proxy(options);
    ASSERT_TRUE(proxy.Start()) << proxy.StartError();
    ASSERT_TRUE(proxy.WaitForLogText("lumaret.invalid")) << proxy.Stderr();
    proxy.WriteToProxy("GET /x/ a\r\x04\r");
    ASSERT_TRUE(proxy.WaitForLogText("PROMPT CANCELLED: " + c.reason)) << proxy.Stdout();
    const ProxyHarness::Answer answer = proxy.ReadAnswer();
    ASSERT_TRUE(answer.ended) << proxy.Stdout();
    std::string page;
    for (const Frame& f : answer.frames) {
      // Gathers only the data pieces, so a sentence cut by a piece boundary is whole again before
      // it is searched.
      if (f.type == 2) page += f.payload;
    }
    EXPECT_THAT(page, HasSubstr("the prompt for an absolute URL was cancelled (" + c.reason + ")"));
    // Checked after the complete answer, when any fetch for this request would already have been
    // logged.
    EXPECT_THAT(proxy.Stdout(), Not(HasSubstr("ABSOLUTE URL:")));
    EXPECT_THAT(proxy.Stdout(), Not(HasSubstr("downloader")));
  }
}

}  // namespace
}  // namespace lumaret::e2e

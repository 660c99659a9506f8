// The window mode of the real binary (on Qt's offscreen platform): it serves like the console,
// stays after an exit request, and ends with status 0 on a stop signal.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/proxy_harness.h"

namespace lumaret::e2e {
namespace {

using ::testing::HasSubstr;

TEST(WindowE2e, ServesStaysAfterExitAndStopsOnSignal) {
  ProxyOptions options;
  options.console = false;
  ProxyHarness proxy(options);
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitUntilListening()) << proxy.Stderr();

  proxy.WriteToProxy("GET URL http://127.0.0.1:9/w\r\x04\r");
  const std::optional<Frame> frame = proxy.ReadFrame();
  ASSERT_TRUE(frame) << proxy.Stderr();
  EXPECT_EQ(frame->type, 0);
  EXPECT_EQ(frame->addInfo, 0);
  // The rest of the answer: the page saying the downloader could not fetch the URL.
  const ProxyHarness::Answer answer = proxy.ReadAnswer();
  EXPECT_TRUE(answer.ended);
  ASSERT_FALSE(answer.frames.empty());
  EXPECT_THAT(answer.frames.back().payload, HasSubstr("http://127.0.0.1:9/w"));

  // After an exit request nothing can start another, but the window stays for the operator.
  proxy.WriteToProxy("exit\r");
  // Once the request is in hand, a console would end at once; the window stays.
  ASSERT_TRUE(proxy.WaitUntilTaken()) << proxy.Stderr();
  EXPECT_FALSE(proxy.WaitForExit(milliseconds(1000)));
  proxy.WriteToProxy("GET URL http://127.0.0.1:9/w\r\x04\r");
  EXPECT_FALSE(proxy.WaitUntilTaken(milliseconds(1000)));  // its handler never runs again
  EXPECT_EQ(proxy.ReadAvailable(milliseconds(0)), "");

  proxy.Signal(SIGTERM);
  EXPECT_EQ(proxy.WaitForExit(), 0) << proxy.Stderr();
}

}  // namespace
}  // namespace lumaret::e2e

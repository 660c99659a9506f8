// The operator's prompt of the "a" shortcut in the console: one line of standard input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/proxy_harness.h"

namespace lumaret::e2e {
namespace {

TEST(PromptE2e, ConsoleReadsTheAbsoluteUrlFromStandardInput) {
  ProxyHarness proxy;
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("lumaret.invalid")) << proxy.Stderr();
  proxy.WriteToStdin("http://127.0.0.1:9/typed\n");
  proxy.WriteToProxy("GET /x/ a\r\x04\r");
  ASSERT_TRUE(proxy.WaitForLogText("Absolute URL:")) << proxy.Stdout();
  EXPECT_TRUE(proxy.WaitForLogText("ABSOLUTE URL: http://127.0.0.1:9/typed")) << proxy.Stdout();
}

}  // namespace
}  // namespace lumaret::e2e

// Requests typed at serial speed around the end of an answer, against the real proxy: the next
// request, cut by the discard after the answer at a different byte each time, and then a whole
// one, which must be served as it was sent.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"
#include "link/frame.h"

namespace lumaret::faults {
namespace {

using ::testing::HasSubstr;

// At 9600 bit/s a byte takes about a millisecond.
void Type(ProxyHarness& proxy, const std::string& bytes) {
  for (const char c : bytes) {
    proxy.WriteToProxy(std::string(1, c));
    std::this_thread::sleep_for(milliseconds(1));
  }
}

TEST(CutRequest, EveryWholeRequestAfterACutOneIsServedAsSent) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  ProxyHarness& proxy = run.Proxy();
  ASSERT_TRUE(run.WaitUntilListening());
  int cut = 0;
  // The answer ends about 0.25 s after its status 5 (one piece, then its pause); the next
  // request begins earlier or later each time, so the discard meets it at another byte: in its
  // request line, at its EOT, between the EOT and its CR, or not at all.
  for (const int startMs : {190, 210, 225, 235, 245, 255}) {
    SCOPED_TRACE("the next request begins " + std::to_string(startMs) + " ms after status 5");
    const std::size_t logBefore = proxy.LogLines().size();
    const std::string first = run.Url(kPagePath);
    proxy.WriteToProxy("GET URL " + first + "\r\x04\r");
    for (std::optional<Frame> frame; (frame = proxy.ReadFrame());) {
      if (frame->type == kStatusFrame && frame->addInfo == kStatusSending) break;
    }
    std::this_thread::sleep_for(milliseconds(startMs));
    const std::string next = run.Url("/page.html?cut");
    Type(proxy, "GET URL " + next + "\r\x04\r");
    // The whole one follows as a handheld sends it, not waiting for anything the proxy logs.
    std::this_thread::sleep_for(milliseconds(400));
    const std::string whole = run.Url("/page.html?whole=" + std::to_string(startMs));
    Type(proxy, "GET URL " + whole + "\r\x04\r");
    EXPECT_THAT(proxy.ReadUntilQuiet(milliseconds(1500)), HasSubstr(kPageText));
    ASSERT_TRUE(run.WaitUntilListening());

    const std::vector<std::string> log = proxy.LogLines();
    bool served = false;
    for (std::size_t i = logBefore; i < log.size(); ++i) {
      cut += log[i] == "REQUEST ABANDONED: cut by the discard after an answer";
      if (!log[i].starts_with("ABSOLUTE URL: ")) continue;
      const std::string url = log[i].substr(14);
      served = served || url == whole;
      EXPECT_TRUE(url == first || url == next || url == whole) << log[i] << "\n" << proxy.Stdout();
    }
    EXPECT_TRUE(served) << proxy.Stdout();
  }
  std::cout << cut << " of 6 next requests were cut by the discard\n";
}

}  // namespace
}  // namespace lumaret::faults

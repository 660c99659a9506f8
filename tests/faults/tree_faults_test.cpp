// Pages built to drive the HTML5 parser of article mode into its costly corners, against the real
// proxy, the real parser and the local server: each is answered in time and within the memory of
// one request, and the next page is served; a stop signal during the costliest ends the proxy
// at once, and the child that parses with it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "faults/fault_run.h"

namespace lumaret::faults {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kRequestMemoryKb = 512 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's own memory would count; it runs slower
#else
constexpr bool kSanitized = false;
#endif

// The time from the request to the converted page, its delivery about to begin.
constexpr auto kConversionLimit = kSanitized ? seconds(60) : seconds(15);

std::string Repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::string Numbered(std::string_view before, std::string_view after, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out.append(before).append(std::to_string(i)).append(after);
  return out;
}

// 20,000 formatting elements the parser rebuilds for each paragraph after them.
std::string FormattingRebuilt() {
  return "<p>" + Numbered("<b id=", ">", 19990) + Repeated("<p>x</p>", 1000);
}
// A tag the page ends inside, and one inside svg: the parser gets them as written.
std::string AttributesUnclosed() { return "<p>text<div" + Numbered(" a", "", 200000); }
std::string AttributesInSvg() {
  return "<p>text<svg><g" + Numbered(" a", "", 100000) + "></g></svg>";
}
// Each stray end tag makes the parser look through every open element. The comment keeps the
// page large enough for the guard on tags per byte.
std::string EndTags() {
  return "<p>text<!--" + std::string(1100000, 'x') + "-->" + Repeated("<span>", 100000) +
         Repeated("</x>", 100000);
}
std::string BogusComments() { return Repeated("a<?>", 8 * 1024 * 1024 / 4); }
// A link the parser rebuilds in each paragraph, with its whole address.
std::string GrowingOutput() {
  return "<p><a href=\"" + std::string(65536, 'h') + "\">x" + Repeated("<p>e", 19000);
}

// The proxy's child that is a copy of the proxy (the one that parses), not a program it runs.
std::optional<pid_t> ParsingChild(pid_t proxy) {
  const std::string id = std::to_string(proxy);
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/" + id + "/exe", error);
  std::istringstream children(ReadFile("/proc/" + id + "/task/" + id + "/children"));
  for (pid_t child = 0; children >> child;) {
    if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) == self) return child;
  }
  return std::nullopt;
}

void StartInArticleMode(FaultRun& run) {
  run.Options().settingsText += "[convert]\narticle=on\n";
  ASSERT_TRUE(run.Start());
}

TEST(TreeLimits, EachCostlyPageIsAnsweredInTimeAndTheNextIsServed) {
  struct Case {
    const char* name;
    std::string page;
    const char* logged;  // a part of the line ARTICLE: logs
  };
  const Case cases[] = {
      {"formatting-rebuilt.html", FormattingRebuilt(), "too costly to parse ("},
      {"attributes-unclosed.html", AttributesUnclosed(), "none found"},
      {"attributes-in-svg.html", AttributesInSvg(), "none found"},
      {"end-tags.html", EndTags(), "too costly to parse ("},
      {"bogus-comments.html", BogusComments(), "times its size to parse; the whole page is sent"},
      {"growing-output.html", GrowingOutput(), "none found"},
  };
  FaultRun run;
  StartInArticleMode(run);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = run.AddPage(c.name, c.page);
    const std::size_t from = run.Proxy().LogLines().size();
    const auto asked = Clock::now();
    run.Proxy().WriteToProxy("GET URL " + url + "\r\x04\r");
    const std::optional<std::string> size = run.Proxy().WaitForLogLine(
        [](const std::string& line) { return line.starts_with("SIZE AFTER: "); }, kConversionLimit,
        from);
    const auto converted = Clock::now() - asked;
    ASSERT_TRUE(size) << run.Proxy().Stdout();
    const ProxyHarness::Answer answer = run.Proxy().ReadAnswer(seconds(30));
    ASSERT_TRUE(run.WaitUntilListening());
    EXPECT_TRUE(AnsweredWith(answer, "")) << run.Proxy().Stdout();
    const std::optional<std::string> logged = run.Proxy().WaitForLogLine(
        [&](const std::string& line) {
          return line.starts_with("ARTICLE: ") && line.find(c.logged) != std::string::npos;
        },
        milliseconds(0), from);
    EXPECT_TRUE(logged) << run.Proxy().Stdout();
    const long peak = PeakMemoryKb(run.Proxy().Pid());
    std::cout << c.name << ": converted in "
              << std::chrono::duration_cast<milliseconds>(converted).count()
              << " ms, the proxy's peak memory " << peak / 1024 << " MB: " << logged.value_or("")
              << "\n";
    if (!kSanitized) {
      EXPECT_LT(peak, kRequestMemoryKb);
    }
    EXPECT_TRUE(run.ServesThePage());
  }
}

TEST(TreeLimits, AStopSignalDuringTheCostliestParseEndsTheProxyAtOnce) {
  FaultRun run;
  StartInArticleMode(run);
  run.Proxy().WriteToProxy("GET URL " + run.AddPage("end-tags.html", EndTags()) + "\r\x04\r");
  std::optional<pid_t> child;
  for (const auto until = Clock::now() + seconds(30); !child && Clock::now() < until;) {
    child = ParsingChild(run.Proxy().Pid());
    ::usleep(2000);
  }
  ASSERT_TRUE(child) << run.Proxy().Stdout();
  const auto stoppedAt = Clock::now();
  run.Proxy().Signal(SIGTERM);
  const std::optional<int> status = run.Proxy().WaitForExit(seconds(30));
  const auto took = Clock::now() - stoppedAt;
  std::cout << "the proxy ended " << std::chrono::duration_cast<milliseconds>(took).count()
            << " ms after the stop signal\n";
  EXPECT_LT(took, seconds(1));
  EXPECT_EQ(status, std::optional<int>(0));
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(*child)));
}

}  // namespace
}  // namespace lumaret::faults

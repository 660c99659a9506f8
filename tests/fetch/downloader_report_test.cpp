#include "fetch/downloader_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaret {
namespace {

TEST(DownloaderReportTest, RequestLinesAreKnownByTheirForm) {
  const struct {
    const char* line;
    const char* url;
  } cases[] = {
      {"--2026-12-22 09:31:46--  http://127.0.0.1:80/a%20b.html?x=1",
       "http://127.0.0.1:80/a%20b.html?x=1"},
      {"--2026-12-22 09:31:46--  (try: 2)  http://h/x", "http://h/x"},
      {"--2026-12-22 09:31:46--  (try:12)  http://h/x", "http://h/x"},
      {"--2026-12-22 09:31:46--  ", ""},
      {"Location: /page.html [following]", ""},
      {"--2026-12-22 9:31:46--  http://h/x", ""},
      {"2026-12-22 09:31:46 (1.58 MB/s) - '/tmp/f' saved [10/10]", ""},
      {"--2026-12-22 09:31:46--  (try: 2 http://h/x", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RequestedUrl(c.line), c.url);
  }
}

TEST(DownloaderReportTest, FinalUrlOnlyAfterARedirectToAUsableUrl) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool cutLast;
    std::optional<std::string> final;
  } cases[] = {
      {"nothing reported", {"Connecting to h... connected."}, false, std::nullopt},
      {"one request",
       {"--2026-12-22 09:31:46--  http://h/a", "HTTP request sent... 200 OK"},
       false,
       std::nullopt},
      {"a retry of the same URL",
       {"--2026-12-22 09:31:46--  http://h/a", "--2026-12-22 09:31:47--  (try: 2)  http://h/a"},
       false,
       std::nullopt},
      {"a chain, the last counts",
       {"--2026-12-22 09:31:46--  http://h/a", "Location: /b [following]",
        "--2026-12-22 09:31:46--  http://h/b", "--2026-12-22 09:31:46--  http://g/c/"},
       false,
       "http://g/c/"},
      {"a loop back to the start",
       {"--2026-12-22 09:31:46--  http://h/a", "--2026-12-22 09:31:46--  http://h/a"},
       false,
       std::nullopt},
      {"the last request line came cut",
       {"--2026-12-22 09:31:46--  http://h/a", "--2026-12-22 09:31:46--  http://h/bbbb"},
       true,
       std::nullopt},
      {"a hidden password",
       {"--2026-12-22 09:31:46--  http://u:*password*@h/a",
        "--2026-12-22 09:31:46--  http://u:*password*@h/b"},
       false,
       std::nullopt},
      {"no scheme",
       {"--2026-12-22 09:31:46--  http://h/a", "--2026-12-22 09:31:46--  h/b"},
       false,
       std::nullopt},
      {"a control byte",
       {"--2026-12-22 09:31:46--  http://h/a", "--2026-12-22 09:31:46--  http://h/\x1b"},
       false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloaderReport report;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      report.Line(c.lines[i], !(c.cutLast && i + 1 == c.lines.size()));
    }
    EXPECT_EQ(report.FinalUrl(), c.final);
  }
}

}  // namespace
}  // namespace lumaret

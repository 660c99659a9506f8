// Long pages in parts through the real binary: the real wget against a local HTTP server, with
// [convert] continuation=on. The proxy serves every part but the first itself, from the page it
// kept, under both protocols; a part of a page no longer kept, or a part the page does not have,
// gets a short page that offers the first part of the one kept. Every full part takes 15 s of
// pacing on the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "e2e/proxy_harness.h"
#include "fetch/local_http_server.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char kContinuationOn[] = "[convert]\ncontinuation=on\n";

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The link at the end of a part and the one at its start; each names the part it leads to.
const std::regex kNextLink(
    R"re((?:</a>)?(</pre>)?<hr><a href="(http://lumaret\.invalid/part/[0-9a-f]{8}/(\d+))">part (\d+) of (\d+) &gt;&gt;</a>$)re");
const std::regex kBackLink(
    R"re(^(<title>[^<]*</title>)<a href="(http://lumaret\.invalid/part/[0-9a-f]{8}/(\d+))">&lt;&lt; part (\d+) of (\d+)</a><hr>)re");

class ContinuationE2e : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pages.Valid());
    const std::filesystem::path pages = m_pages.Path().string();
    std::filesystem::create_directory(pages / "articles");
    std::filesystem::copy_file(support::DataPath("continuation/long-article.html"),
                               pages / "articles/long.html");
    std::ofstream(pages / "articles/next.html") << "<p>the next article";
    std::ofstream(pages / "short.html") << "<p>short";
    m_server = std::make_unique<testing::LocalHttpServer>(pages, pages / "requests.log");
    ASSERT_NE(m_server->port(), 0) << m_server->error();
  }

  void StartProxy(const std::string& settings) {
    m_proxy.Options().protocol = GetParam();
    m_proxy.Options().settingsText = settings;
    ASSERT_TRUE(m_proxy.Start()) << m_proxy.StartError();
    ASSERT_TRUE(m_proxy.WaitForLogText("lumaret.invalid")) << m_proxy.Stderr();
  }

  // The document the handheld receives for urlText, under either protocol.
  std::string Serve(const std::string& urlText) {
    if (GetParam() == "1.1") {
      m_proxy.WriteToProxy("GET URL " + urlText + "\r");
      std::string bytes = m_proxy.ReadUntilQuiet(std::chrono::milliseconds(2500));
      EXPECT_TRUE(!bytes.empty() && bytes.back() == '\x04') << m_proxy.Stdout();
      if (!bytes.empty()) bytes.pop_back();
      EXPECT_TRUE(m_proxy.WaitUntilListening());
      return bytes;
    }
    m_proxy.WriteToProxy("GET URL " + urlText + "\r\x04\r");
    const ProxyHarness::Answer answer = m_proxy.ReadAnswer();
    EXPECT_TRUE(answer.ended) << m_proxy.Stdout();
    std::string document;
    std::string kinds;
    for (const Frame& frame : answer.frames) {
      if (frame.type == 2) document += frame.payload;
      if (frame.type != 2)
        kinds += std::to_string(frame.type) + ":" + std::to_string(frame.addInfo) + " ";
    }
    // A part is announced as any page is.
    EXPECT_EQ(kinds, "0:0 0:3 1:200 0:4 0:5 ") << urlText;
    return document;
  }

  std::string Requests() { return ReadAll(m_pages.Path().string() + "/requests.log"); }
  // The whole converted page, as the dump keeps it (with its CR LF).
  std::string Dumped() {
    std::string dump = ReadAll(m_proxy.WorkFolder() + "output.htm");
    if (dump.size() >= 2) dump.resize(dump.size() - 2);
    return dump;
  }

  support::TempFolder m_pages;
  std::unique_ptr<testing::LocalHttpServer> m_server;
  ProxyHarness m_proxy;
};

TEST_P(ContinuationE2e, EveryPartIsServedWithoutAFetchAndTheyJoinIntoThePage) {
  StartProxy(kContinuationOn);
  const std::string pageUrl = m_server->Url("/articles/long.html");
  std::string part = Serve(pageUrl);
  const std::string whole = Dumped();
  ASSERT_GT(whole.size(), 10240U);

  std::string joined;
  std::size_t count = 0;
  bool reopen = false;
  std::string partTwo;
  for (std::size_t number = 1;; ++number) {
    SCOPED_TRACE("part " + std::to_string(number));
    EXPECT_LE(part.size(), 10240U);
    std::smatch back;
    if (number > 1) {
      ASSERT_TRUE(std::regex_search(part, back, kBackLink)) << part.substr(0, 200);
      // Before it, the page's title: every part has it.
      EXPECT_NE(whole.find(back[1].str()), std::string::npos) << back[1].str();
      EXPECT_EQ(back[3].str(), std::to_string(number - 1));
      EXPECT_EQ(back[4].str(), std::to_string(number - 1));
      part.erase(0, back.length(0));
      // A part that ended inside a preformatted block closed it; this one opens it again.
      if (reopen) {
        ASSERT_EQ(part.substr(0, 5), "<pre>");
        part.erase(0, 5);
      }
    }
    std::smatch next;
    if (!std::regex_search(part, next, kNextLink)) {
      joined += part;
      count = number;
      break;
    }
    EXPECT_EQ(next[3].str(), std::to_string(number + 1));
    EXPECT_EQ(next[4].str(), std::to_string(number + 1));
    count = std::stoul(next[5].str());
    const std::string link = next[2].str();
    if (number == 1) partTwo = link;
    reopen = next[1].matched;
    part.erase(part.size() - next.length(0));
    joined += part;
    ASSERT_LT(number, 100U);
    part = Serve(link);
  }
  EXPECT_GT(count, 1U);
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(Count(Requests(), "GET /articles/long.html "), 1) << "a part was fetched again";
  EXPECT_TRUE(m_proxy.WaitForLogText("PART: " + std::to_string(count) + " of " +
                                     std::to_string(count) + ": " + pageUrl));

  // The page's relative links still resolve against the page, from its last part.
  EXPECT_EQ(Serve("next.html"), "<p>the next article");
  EXPECT_TRUE(m_proxy.WaitForLogText("ABSOLUTE URL: " + m_server->Url("/articles/next.html")));

  // That page is no longer the last one: its part 2 is refused, and the first part of the page
  // kept now is offered.
  const std::string stale = Serve(partTwo);
  EXPECT_THAT(stale, HasSubstr("no longer the last one"));
  std::smatch offered;
  const std::regex kOffered(
      R"re(<a href="(http://lumaret\.invalid/part/[0-9a-f]{8}/)1">The last page, part 1 of 1</a>$)re");
  ASSERT_TRUE(std::regex_search(stale, offered, kOffered)) << stale;
  EXPECT_TRUE(m_proxy.WaitForLogText("ERROR: the part asked for belongs to a page no longer kept"));
  EXPECT_EQ(Serve(offered[1].str() + "1"), "<p>the next article");
  EXPECT_THAT(Serve(offered[1].str() + "99"), HasSubstr("not part 99"));
  EXPECT_EQ(Count(Requests(), "lumaret.invalid"), 0);
}

TEST_P(ContinuationE2e, WithoutTheSettingThePageIsCutAsBefore) {
  StartProxy("");
  const std::string document = Serve(m_server->Url("/articles/long.html"));
  EXPECT_EQ(document, Dumped().substr(0, 10240));
}

INSTANTIATE_TEST_SUITE_P(Protocols, ContinuationE2e, ::testing::Values("1.9", "1.1"),
                         [](const auto& info) { return info.param == "1.9" ? "P19" : "P11"; });

}  // namespace
}  // namespace lumaret::e2e

// Relative links after a redirect, through the real binary: the real wget against local HTTP
// servers on 127.0.0.1 and 127.0.0.2. The log says where the page came from, and the next
// relative request resolves against that, or against the page's own <base href>.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/proxy_harness.h"
#include "fetch/local_http_server.h"
#include "support/files.h"

namespace lumaret::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class RedirectE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pages.Valid());
    Write("docs/sub/page.html", "<p>sub page <a href=next.html>next</a>");
    Write("docs/sub/next.html", "<p>next in sub");
    Write("docs/other/page.html", "<p>other page");
    Write("docs/other/next.html", "<p>next in other");
    Write("based/page.html",
          "<html><head><base href=\"/docs/other/\"><title>t</title></head><p>based</html>");
    Write("bad-base/page.html", "<base href=\"javascript:x()\"><p>bad base");
    Write("bad-base/next.html", "<p>next of bad base");
    Write("a b.html", "<p>spaced");
    Write("root.html", "<p>root");
    m_server = std::make_unique<testing::LocalHttpServer>(Folder(), Folder() / "one.log");
    ASSERT_NE(m_server->port(), 0) << m_server->error();
    // 127.0.0.0/8 is the loopback: another host without leaving the machine.
    m_other =
        std::make_unique<testing::LocalHttpServer>(Folder(), Folder() / "two.log", "127.0.0.2");
    ASSERT_NE(m_other->port(), 0) << m_other->error();
    ASSERT_TRUE(m_proxy.Start()) << m_proxy.StartError();
    ASSERT_TRUE(m_proxy.WaitForLogText("lumaret.invalid")) << m_proxy.Stderr();
  }

  std::filesystem::path Folder() const { return m_pages.Path().string(); }

  void Write(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = Folder() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string Requests(const char* log) {
    std::ifstream in(Folder() / log, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Serves one request; the page's bytes and the log lines it wrote.
  struct Served {
    std::string page;
    std::vector<std::string> log;
  };
  Served Serve(const std::string& urlText) {
    const std::size_t before = m_proxy.LogLines().size();
    m_proxy.WriteToProxy("GET URL " + urlText + "\r\x04\r");
    const ProxyHarness::Answer answer = m_proxy.ReadAnswer();
    EXPECT_TRUE(answer.ended) << m_proxy.Stdout();
    Served served;
    for (const Frame& frame : answer.frames) {
      if (frame.type == 2) served.page += frame.payload;
    }
    m_proxy.WaitForLogText("SIZE AFTER: ");
    const std::vector<std::string> lines = m_proxy.LogLines();
    served.log.assign(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())),
                      lines.end());
    return served;
  }

  support::TempFolder m_pages;
  std::unique_ptr<testing::LocalHttpServer> m_server;
  std::unique_ptr<testing::LocalHttpServer> m_other;
  ProxyHarness m_proxy;
};

TEST_F(RedirectE2e, RelativeRequestsFollowTheUrlReallyFetched) {
  const struct {
    const char* name;
    std::string asked;
    std::string final;
    std::string page;
  } cases[] = {
      {"a 301 to another folder", m_server->Url("/redirect?to=/docs/sub/page.html&code=301"),
       m_server->Url("/docs/sub/page.html"), "<p>sub page<a href=next.html>next</a>"},
      {"a chain of two", m_server->Url("/redirect?to=/redirect%3Fto%3D/docs/other/page.html"),
       m_server->Url("/docs/other/page.html"), "<p>other page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Served first = Serve(c.asked);
    EXPECT_EQ(first.page, c.page);
    EXPECT_THAT(first.log, Contains("ABSOLUTE URL: " + c.asked));
    EXPECT_THAT(first.log, Contains("REDIRECTED TO: " + c.final));

    const Served next = Serve("next.html");
    const std::string folder = c.final.substr(0, c.final.rfind('/') + 1);
    EXPECT_THAT(next.log, Contains("ABSOLUTE URL: " + folder + "next.html"));
    EXPECT_THAT(next.page, HasSubstr("<p>next in "));
    EXPECT_THAT(next.log, Not(Contains(StartsWith("REDIRECTED TO: "))));
  }
}

TEST_F(RedirectE2e, ARedirectToAnotherHostMovesRootRelativeRequestsThere) {
  const std::string elsewhere = m_other->Url("/docs/other/page.html");
  const Served first = Serve(m_server->Url("/redirect?to=" + elsewhere));
  EXPECT_EQ(first.page, "<p>other page");
  EXPECT_THAT(first.log, Contains("REDIRECTED TO: " + elsewhere));

  const Served root = Serve("/root.html");
  EXPECT_EQ(root.page, "<p>root");
  EXPECT_THAT(root.log, Contains("ABSOLUTE URL: " + m_other->Url("/root.html")));
  EXPECT_THAT(Requests("two.log"), HasSubstr("GET /root.html "));
  EXPECT_THAT(Requests("one.log"), Not(HasSubstr("GET /root.html ")));
}

TEST_F(RedirectE2e, ABaseHrefServesTheNextRelativeRequest) {
  EXPECT_EQ(Serve(m_server->Url("/based/page.html")).page, "<title>t</title><p>based");
  const Served next = Serve("next.html");
  EXPECT_THAT(next.log, Contains("ABSOLUTE URL: " + m_server->Url("/docs/other/next.html")));
  EXPECT_EQ(next.page, "<p>next in other");

  // An unusable base is ignored: the page's own folder serves.
  Serve(m_server->Url("/bad-base/page.html"));
  EXPECT_EQ(Serve("next.html").page, "<p>next of bad base");
}

TEST_F(RedirectE2e, NoRedirectNoLineAndTheUrlAsAsked) {
  // wget escapes the space in its report; that is no redirect.
  const Served spaced = Serve(m_server->Url("/a b.html"));
  EXPECT_EQ(spaced.page, "<p>spaced");
  EXPECT_THAT(spaced.log, Not(Contains(StartsWith("REDIRECTED TO: "))));
  EXPECT_THAT(Serve("root.html").log, Contains("ABSOLUTE URL: " + m_server->Url("/root.html")));
}

TEST_F(RedirectE2e, ARedirectLoopIsAnsweredWithTheFailurePage) {
  const Served loop = Serve(m_server->Url("/loop"));
  EXPECT_THAT(loop.page, HasSubstr("could not be served"));
  EXPECT_THAT(loop.log, Contains(StartsWith("ERROR: no response")));
  EXPECT_THAT(loop.log, Not(Contains(StartsWith("REDIRECTED TO: "))));
  EXPECT_EQ(Serve("root.html").page, "<p>root");
}

}  // namespace
}  // namespace lumaret::e2e

// How the web answers the handheld, through the real binary and the real wget against a local
// server on 127.0.0.1: the agent and languages the settings name, cookies kept per handheld,
// refusals named with a way round, and Lumaret's own pages at lumaret.invalid, which are never
// fetched. No request names a host that must be looked up.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "e2e/proxy_harness.h"
#include "fetch/local_http_server.h"
#include "support/files.h"

namespace lumaret::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kPage[] = "<html><body><p>Hello <b>world</b></p></body></html>";
constexpr char kAgent[] = "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
constexpr char kArchive[] = "http://web.archive.org/web/2/";

class WebE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pages.Valid());
    m_pages.Write("page.html", kPage);
    m_server =
        std::make_unique<testing::LocalHttpServer>(m_pages.Path(), m_pages.Path("requests.log"));
    ASSERT_NE(m_server->port(), 0) << m_server->error();
  }

  // A proxy on a pseudo-terminal of the test with these settings, whose downloader notes every
  // URL it is given in "urls.rec" before it runs wget.
  std::unique_ptr<ProxyHarness> StartProxy(const std::string& settings,
                                           const std::string& protocol = "1.9") {
    auto proxy = std::make_unique<ProxyHarness>();
    proxy->Options().protocol = protocol;
    proxy->Options().settingsText = settings;
    proxy->Options().downloader = support::WriteScript(
        m_pages.Path("downloader"),
        "#!/bin/sh\nfor a; do last=$a; done\nprintf '%s\\n' \"$last\" >> '" +
            m_pages.Path("urls.rec").string() + "'\nexec /usr/bin/wget \"$@\"\n");
    EXPECT_TRUE(proxy->Start()) << proxy->StartError();
    EXPECT_TRUE(proxy->WaitForLogText("lumaret.invalid")) << proxy->Stderr();
    return proxy;
  }

  // The document of the answer to one request for urlText (from the ninth character).
  static std::string Serve(ProxyHarness& proxy, const std::string& urlText,
                           bool protocol19 = true) {
    const std::string line = "GET URL " + urlText;
    if (!protocol19) {
      proxy.WriteToProxy(line + "\r");
      const std::string bare = proxy.ReadBareAnswer();
      EXPECT_TRUE(bare.ends_with('\x04')) << proxy.Stdout();
      return bare.substr(0, bare.size() - (bare.ends_with('\x04') ? 1 : 0));
    }
    proxy.WriteToProxy(line + "\r\x04\r");
    const ProxyHarness::Answer answer = proxy.ReadAnswer();
    EXPECT_TRUE(answer.ended) << proxy.Stdout();
    return support::DataOf(answer.frames);
  }

  std::string UrlsGiven() const { return m_pages.Read("urls.rec").value_or(""); }
  std::string Requests() const { return m_pages.Read("requests.log").value_or(""); }

  support::TempFolder m_pages;
  std::unique_ptr<testing::LocalHttpServer> m_server;
};

TEST_F(WebE2e, AgentAndLanguagesOfTheSettingsArriveVerbatim) {
  auto plain = StartProxy("");
  const std::string byDefault = Serve(*plain, m_server->Url("/headers"));
  EXPECT_THAT(byDefault, HasSubstr("User-Agent: DozivuZir/1.9"));
  EXPECT_THAT(byDefault, HasSubstr("Accept-Language: -"));

  auto named = StartProxy(std::string("[fetch]\nuser_agent=\"") + kAgent +
                          "\"\naccept_language=\"sl,en;q=0.8\"\n");
  const std::string seen = Serve(*named, m_server->Url("/headers"));
  EXPECT_THAT(seen, HasSubstr(std::string("User-Agent: ") + kAgent + " "));
  EXPECT_THAT(seen, HasSubstr("Accept-Language: sl,en;q=0.8 "));
}

TEST_F(WebE2e, CookiesGoBackWhenOnNotWhenOffAndNeverToTheNextHandheld) {
  // The server sets the value "tasty-biscuit".
  const std::string set = m_server->Url("/set-cookie/session");
  const std::string headers = m_server->Url("/headers");
  {
    auto off = StartProxy("");
    Serve(*off, set);
    EXPECT_THAT(Serve(*off, headers), HasSubstr("Cookie: -"));
  }

  ProxyHarness proxy;
  proxy.Options().settingsText = "[fetch]\ncookies=on\n";
  proxy.Options().passDevice = false;
  proxy.Options().extraArguments = {"--device", "listen:0"};
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  const auto waiting = proxy.WaitForLogText("LINE: waiting for the handheld on 127.0.0.1:");
  ASSERT_TRUE(waiting) << proxy.Stdout() << proxy.Stderr();
  const std::uint16_t port = PortAtEnd(*waiting);
  ASSERT_TRUE(proxy.ConnectLine(port) && proxy.WaitUntilListening());
  Serve(proxy, set);
  EXPECT_THAT(Serve(proxy, headers), HasSubstr("Cookie: session=tasty-biscuit"));
  struct stat info {};
  ASSERT_EQ(::stat((proxy.WorkFolder() + "cookies.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THAT(proxy.Stdout(), Not(HasSubstr("tasty-biscuit")));

  proxy.CloseLine();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: the handheld closed the connection"));
  ASSERT_TRUE(proxy.WaitUntilListening());
  ASSERT_TRUE(proxy.ConnectLine(port) && proxy.WaitUntilListening());
  EXPECT_THAT(Serve(proxy, headers), HasSubstr("Cookie: -"));
}

// One row per sign of the refusal table, each written from what such a wall shows, and rows of
// ordinary pages that only mention such words.
TEST_F(WebE2e, EveryWallOfTheTableBecomesTheShortPageAndOrdinaryPagesPass) {
  struct Row {
    const char* name;
    int status;
    const char* retryAfter;  // empty: none
    std::string body;
    const char* reason;  // empty: no refusal
  };
  const std::string longArticle = "<p>" + std::string(70 * 1024, 'w') + "</p>";
  const Row rows[] = {
      // Challenge pages sent with a refusing status.
      {"a browser check", 403, "",
       "<html><head><title>One moment</title></head><body><h1>Just a moment&hellip;</h1></body>",
       "it asks for a browser check"},
      {"a check of the browser", 503, "", "<p>Checking your browser before you go on.</p>",
       "it asks for a browser check"},
      {"scripts and cookies", 403, "",
       "<noscript>Enable JavaScript and cookies to continue</noscript>",
       "it asks for a browser that runs scripts and keeps cookies"},
      {"a block page", 403, "", "<h1>Attention Required!</h1><p>This request was blocked.</p>",
       "it blocks requests it takes for a robot's"},
      {"unusual traffic, with a limit", 429, "120",
       "<p>Our systems noticed unusual traffic from your network.</p>",
       "it saw unusual traffic from this computer, try again in 2 minutes"},
      {"a robot question", 403, "", "<p>Are you a robot? Tick the box to go on.</p>",
       "it asks whether a robot is asking"},
      {"a human check", 503, "", "<p>Please verify you are human to see this page.</p>",
       "it asks for proof that a person is asking"},
      {"a CAPTCHA", 403, "", "<div class=\"puzzle\">Type the CAPTCHA letters</div>",
       "it asks to solve a CAPTCHA"},
      // Interstitials sent as ordinary pages.
      {"an interstitial titled as a pause", 200, "",
       "<title>Just a moment...</title><p>Wait while we look.</p>", "it asks for a browser check"},
      {"an interstitial titled as a check", 200, "",
       "<title>\n  Checking your browser</title><p>A few seconds.</p>",
       "it asks for a browser check"},
      {"an interstitial titled as a block", 200, "",
       "<title>Attention Required! | Guard</title><p>Blocked.</p>",
       "it blocks requests it takes for a robot's"},
      {"an interstitial titled as a question", 200, "",
       "<title>Are you a robot?</title><p>Answer below.</p>", "it asks whether a robot is asking"},
      {"a CAPTCHA form", 200, "",
       "<title>Sign in</title><form action=\"/check\"><div class=\"captcha-box\"></div>"
       "<input name=\"answer\"></form>",
       "it asks to solve a CAPTCHA"},
      // Limits of requests.
      {"too many requests", 429, "", "<p>Slow down.</p>", "too many requests, try again later"},
      {"a busy server", 503, "30", "<p>Come back soon.</p>",
       "the site is busy or limits its requests, try again in 30 seconds"},
      // Ordinary pages that mention such words pass.
      {"an article about walls", 200, "",
       "<title>How sites test visitors</title><p>Some say Just a moment, some ask to enable "
       "JavaScript and cookies to continue, some show a CAPTCHA or ask: are you a robot?</p>",
       ""},
      {"a long page titled like a wall", 200, "",
       "<title>Just a moment in history</title>" + longArticle, ""},
      {"a search form beside a word", 200, "",
       "<form action=\"/s\"><input name=\"q\"></form><p>What is a captcha?</p>", ""},
      {"a plain refusal", 403, "", "<h1>Forbidden</h1>", ""},
      {"a server down", 503, "", "<p>Down for maintenance.</p>", ""},
      {"a missing page that mentions robots", 404, "", "<p>Are you a robot? No page here.</p>", ""},
  };
  auto proxy = StartProxy("[fetch]\nrefusals=on\n");
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = "wall" + std::to_string(++number) + ".html";
    m_pages.Write(file, row.body);
    const std::string url =
        m_server->Url("/answer/" + std::to_string(row.status) + "/" + file +
                      (*row.retryAfter ? std::string("?retry=") + row.retryAfter : std::string()));
    const std::size_t from = proxy->LogLines().size();
    const std::string page = Serve(*proxy, url);
    const auto refused =
        proxy->WaitForLogLine([](const std::string& line) { return line.starts_with("REFUSED: "); },
                              std::chrono::milliseconds(0), from);
    if (*row.reason == '\0') {
      EXPECT_FALSE(refused) << *refused;
      EXPECT_THAT(page, Not(HasSubstr("refused")));
      if (row.status == 200) {
        EXPECT_THAT(page, Not(HasSubstr("could not be served")));
      } else {
        EXPECT_THAT(page, HasSubstr("The page could not be served."));
        EXPECT_EQ(page.find(kArchive) != std::string::npos, row.status == 404) << page;
      }
      continue;
    }
    EXPECT_EQ(page, std::string("<title>Refused</title><b>The site refused Lumaret:</b> ") +
                        row.reason + ".<p><a href=\"" + kArchive + url +
                        "\">An archived copy</a> (Web Archive)<br><a href=\"" + url +
                        "\">The same address again</a><p>URL: " + url);
    EXPECT_LT(page.size() + 1, 2000u);
    ASSERT_TRUE(refused) << proxy->Stdout();
    EXPECT_EQ(refused->rfind("REFUSED: " + url + ": " + row.reason + " (", 0), 0u) << *refused;
  }
}

TEST_F(WebE2e, APageNotFoundOrAHostNotReachedCarriesTheArchiveLinkWhenRefusalsAreOn) {
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(FreePort()) + "/x.html";
  const std::string missing[] = {m_server->Url("/status/404"), m_server->Url("/status/410"),
                                 unreachable};
  auto on = StartProxy("[fetch]\nrefusals=on\n");
  auto off = StartProxy("");
  for (const std::string& url : missing) {
    SCOPED_TRACE(url);
    const std::string withLink = Serve(*on, url);
    const std::string link =
        "<p><a href=\"" + std::string(kArchive) + url + "\">An archived copy</a> (Web Archive)";
    EXPECT_THAT(withLink, HasSubstr("The page could not be served."));
    EXPECT_TRUE(withLink.ends_with("<p>URL: " + url + link)) << withLink;
    // Without the setting the failure page is what it always was (the downloader's time stamp
    // apart).
    const std::string plain = Serve(*off, url);
    EXPECT_TRUE(plain.ends_with("<p>URL: " + url)) << plain;
    EXPECT_EQ(withLink.size(), plain.size() + link.size());
  }
  EXPECT_THAT(Serve(*on, m_server->Url("/status/500")), Not(HasSubstr(kArchive)));
}

TEST_F(WebE2e, StartPageOffersSearchesBookmarksAndThePagesServedAndIsNeverFetched) {
  const std::string echo = "127.0.0.1:" + std::to_string(m_server->port()) + "/echo";
  const std::string bookmark = m_server->Url("/page.html?from=bookmark");
  // A name with a letter the handheld spells in two ("\xc4\x8d", c with caron, in UTF-8).
  const std::string settings = "[shortcuts]\nd=" + echo +
                               "\ng=\nntlk=\n[bookmarks]\nLocal page=" + bookmark +
                               "\nNovice \xc4\x8d"
                               "asopis=" +
                               bookmark + "&x\n";
  for (const bool reading : {false, true}) {
    for (const bool protocol19 : {true, false}) {
      SCOPED_TRACE(std::string(reading ? "reading" : "not reading") +
                   (protocol19 ? " 1.9" : " 1.1"));
      auto proxy = StartProxy(settings + (reading ? "[convert]\nreading=on\n" : ""),
                              protocol19 ? "1.9" : "1.1");
      const std::string served = m_server->Url("/page.html");
      Serve(*proxy, served, protocol19);
      const std::string page = Serve(*proxy, "lumaret", protocol19);
      EXPECT_THAT(page, HasSubstr("<form method=\"get\" action=\"http://lumaret.invalid/search/d\">"
                                  "Web search (d):<br><input type=\"text\" name=\"q\">"));
      EXPECT_THAT(page, HasSubstr("action=\"http://lumaret.invalid/search/we\">"));
      EXPECT_THAT(page, Not(HasSubstr("search/g\"")));
      // In Windows-1250, and in reading mode spelled for the handheld.
      EXPECT_THAT(page,
                  HasSubstr("<a href=\"" + bookmark + "\">Local page</a><br><a href=\"" + bookmark +
                            "&amp;x\">Novice " + (reading ? "cx" : "\xe8") + "asopis</a>"));
      EXPECT_THAT(page, HasSubstr("<b>Pages served</b><br><a href=\"" + served + "\">"));
      EXPECT_THAT(page, HasSubstr("ninth character"));
      std::cout << "[ start page ] " << (reading ? "reading mode" : "not reading") << ", "
                << (protocol19 ? "1.9" : "1.1") << ": " << page.size() + 1
                << " bytes with the end byte\n";
      // The same from its address, and a page of the host that names nothing.
      EXPECT_EQ(Serve(*proxy, "http://lumaret.invalid/", protocol19), page);
      EXPECT_THAT(Serve(*proxy, "http://lumaret.invalid/nothing", protocol19),
                  HasSubstr("Lumaret has no page at this address."));
    }
  }
  EXPECT_THAT(UrlsGiven(), Not(HasSubstr("lumaret")));
  EXPECT_THAT(Requests(), Not(HasSubstr("lumaret")));
}

TEST_F(WebE2e, SearchOfTheStartPageReachesTheShortcutsHostWithTheWordsAsSent) {
  const std::string echo = "127.0.0.1:" + std::to_string(m_server->port()) + "/echo";
  auto proxy = StartProxy("[shortcuts]\nd=" + echo + "\n");
  const std::string page = Serve(*proxy, "http://lumaret.invalid/search/d?q=two+words");
  EXPECT_THAT(page, HasSubstr("/echo/?q=two+words"));
  EXPECT_TRUE(proxy->WaitForLogText("ABSOLUTE URL: http://" + echo + "/?q=two+words"));
  EXPECT_THAT(Requests(), HasSubstr("GET /echo/?q=two+words "));
  EXPECT_EQ(UrlsGiven(), "http://" + echo + "/?q=two+words\n");
}

TEST_F(WebE2e, AnAddressWithoutItsHeadFetchesNothing) {
  auto proxy = StartProxy("");
  const std::string whole = m_server->Url("/page.html");
  proxy->WriteToProxy(whole + "\r\x04\r");
  const ProxyHarness::Answer answer = proxy->ReadAnswer();
  ASSERT_TRUE(answer.ended) << proxy->Stdout();
  const std::string page = support::DataOf(answer.frames);
  EXPECT_THAT(page, HasSubstr("it must begin at the ninth character of the request line, which "
                              "was &quot;" +
                              whole + "&quot;"));
  EXPECT_TRUE(proxy->WaitForLogText("ERROR: the address has no scheme, so nothing was fetched"));
  EXPECT_EQ(UrlsGiven(), "");
  EXPECT_EQ(Requests(), "");
}

}  // namespace
}  // namespace lumaret::e2e

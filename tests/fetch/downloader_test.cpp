#include "fetch/downloader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_log.h"
#include "support/fake_runner.h"
#include "support/files.h"

namespace lumaret {
namespace {

using support::FakeLog;
using support::FakeRunner;
using support::ReadFile;
using support::TempFolder;
using support::WriteFile;

TEST(DownloaderArgumentsTest, OptionsThenTheUrlAfterDoubleDash) {
  const struct {
    const char* name;
    bool Protocol19;
    std::string url;
    std::string agent;
  } cases[] = {
      {"1.9", true, "http://host/a b.html", "--user-agent=DozivuZir/1.9"},
      {"1.1", false, "http://host/", "--user-agent=ZazozuRIR/1.1"},
      {"leading dash", true, "--version", "--user-agent=DozivuZir/1.9"},
      {"empty URL", false, "", "--user-agent=ZazozuRIR/1.1"},
      {"shell characters", true, "x; rm -rf / $(id) > y 'q\"", "--user-agent=DozivuZir/1.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FetchSettings settings{"/usr/bin/wget", "/work/", c.Protocol19};
    const std::vector<std::string> expected = {"--save-headers", "--output-document=/work/temp.bin",
                                               c.agent, "--", c.url};
    EXPECT_EQ(DownloaderArguments(settings, c.url), expected);
  }
  // The operator's own options go before "--", so the URL is still the last word.
  FetchSettings extra{"/usr/bin/wget", "/work/", true};
  extra.extraArguments = {"--tries=2", "--timeout=20"};
  EXPECT_EQ(DownloaderArguments(extra, "http://host/"),
            (std::vector<std::string>{"--save-headers", "--output-document=/work/temp.bin",
                                      "--user-agent=DozivuZir/1.9", "--tries=2", "--timeout=20",
                                      "--", "http://host/"}));
  // The settings' agent and header as whole arguments, the cookie file and the answers kept for
  // their refusals before the operator's options.
  FetchSettings identity{"/usr/bin/wget", "/work/", true};
  identity.userAgent = "Mozilla/5.0 (X11; Linux x86_64) like a browser";
  identity.acceptLanguage = "sl,en;q=0.8";
  identity.cookies = true;
  identity.refusals = true;
  identity.extraArguments = {"--tries=2"};
  EXPECT_EQ(DownloaderArguments(identity, "http://host/"),
            (std::vector<std::string>{"--save-headers", "--output-document=/work/temp.bin",
                                      "--user-agent=Mozilla/5.0 (X11; Linux x86_64) like a browser",
                                      "--header=Accept-Language: sl,en;q=0.8",
                                      "--load-cookies=/work/cookies.txt",
                                      "--save-cookies=/work/cookies.txt", "--keep-session-cookies",
                                      "--content-on-error", "--tries=2", "--", "http://host/"}));
  EXPECT_EQ(UserAgent(true), "DozivuZir/1.9");
  EXPECT_EQ(UserAgent(false), "ZazozuRIR/1.1");
}

class FetchTest : public ::testing::Test {
 protected:
  FetchTest() {
    settings.DownloaderPath = "/opt/downloader";
    settings.WorkFolder = work.Prefix();
    settings.timeout = std::chrono::seconds(7);
  }
  // The fake downloader leaves `response` as the response file.
  void Responds(const std::string& response) { runner.responses = {response}; }
  std::string BodyFile() const { return ReadFile(work.Path() / "temp2.bin"); }

  TempFolder work;
  FetchSettings settings;
  FakeRunner runner;
  FakeLog log;
};

TEST_F(FetchTest, BodyGoesToTheResultAndTheBodyFile) {
  WriteFile(work.Path() / "temp2.bin", std::string(5000, 'o'));  // an earlier, longer body
  const std::string body = std::string("\0\r\n\x80\xff", 5) + std::string(1229, 'b');
  Responds("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=windows-1250\r\n\r\n" + body);

  FetchResult fetched = Fetch(settings, "http://host/x", runner, log);
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->ContentType, "text/html");
  EXPECT_EQ(fetched->body, body);
  EXPECT_EQ(fetched->SizeBefore, 1234);
  EXPECT_EQ(BodyFile(), body);
  EXPECT_EQ(log.lines, std::vector<std::string>{"SIZE BEFORE: 1234"});

  ASSERT_EQ(runner.calls.size(), 1U);
  EXPECT_EQ(runner.calls[0].program, "/opt/downloader");
  const std::vector<std::string> arguments = {"--save-headers",
                                              "--output-document=" + work.Prefix() + "temp.bin",
                                              "--user-agent=DozivuZir/1.9", "--", "http://host/x"};
  EXPECT_EQ(runner.calls[0].arguments, arguments);
  EXPECT_EQ(runner.limits[0], std::chrono::seconds(7));
}

TEST_F(FetchTest, BodyLongerThanOneReadBlockArrivesWhole) {
  std::string body;
  for (int i = 0; i < 300'000; ++i) body += static_cast<char>(i * 7 % 256);
  Responds("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n" + body);

  FetchResult fetched = Fetch(settings, "http://host/big.png", runner, log);
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->body, body);
  EXPECT_EQ(BodyFile(), body);
}

TEST_F(FetchTest, BodyBeginningWithBangIsPlainText) {
  const struct {
    const char* name;
    std::string response;
    std::string type;
    std::int32_t size;
  } cases[] = {
      {"bang", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n!title", "text/plain", 6},
      {"bang later", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\na!", "text/html", 2},
      {"empty body", "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n\r\n", "image/gif", 0},
      {"no Content-Type", "HTTP/1.1 200 OK\nServer: x\n\nabc", "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Responds(c.response);
    log.Clear();
    FetchResult fetched = Fetch(settings, "http://host/", runner, log);
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_EQ(fetched->ContentType, c.type);
    EXPECT_EQ(fetched->SizeBefore, c.size);
    EXPECT_EQ(BodyFile().size(), static_cast<std::size_t>(c.size));
    EXPECT_EQ(log.lines, std::vector<std::string>{"SIZE BEFORE: " + std::to_string(c.size)});
  }
}

TEST_F(FetchTest, OldResponseIsDeletedBeforeTheDownloaderRuns) {
  WriteFile(work.Path() / "temp.bin", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nold");
  bool oldStillThere = true;
  runner.action = [&](const Command&) {
    oldStillThere = std::filesystem::exists(work.Path() / "temp.bin");
    return FakeRunner::Ended(0);  // "--version" style: exits 0, writes nothing
  };

  FetchResult fetched = Fetch(settings, "http://host/", runner, log);
  EXPECT_FALSE(oldStillThere);
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().rfind("no response", 0), 0U) << fetched.error();
}

TEST_F(FetchTest, DownloaderMessagesAreDecodedFromTheSystemCharacterSet) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  runner.action = [](const Command&) {
    RunOutcome outcome = FakeRunner::Ended(4);
    // wget's quotes in a UTF-8 locale; Windows-1250 has them as 0x91 and 0x92.
    outcome.stderrTail = "unable to resolve host address \xE2\x80\x98nohost\xE2\x80\x99";
    return outcome;
  };
  FetchResult fetched = Fetch(settings, "http://nohost/", runner, log);
  std::setlocale(LC_CTYPE, before.c_str());
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error(),
            "no response: the server could not be reached (downloader exit code 4: unable to "
            "resolve host address \x91nohost\x92)");
  EXPECT_TRUE(log.Has("DOWNLOADER: unable to resolve host address \x91nohost\x92"));
}

TEST_F(FetchTest, NoResponseCarriesTheExitCodeAndLogsTheErrorLines) {
  const struct {
    const char* name;
    std::optional<std::string> response;  // nothing: no file at all
  } cases[] = {
      {"empty file", std::string()},
      {"no file", std::nullopt},
      {"headers cut off", std::string("HTTP/1.1 200 OK\r\nContent-Type: text/ht")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    runner.action = [&](const Command&) {
      if (c.response) WriteFile(work.Path() / "temp.bin", *c.response);
      RunOutcome outcome = FakeRunner::Ended(8);
      outcome.stderrTail =
          "HTTP request sent, awaiting response... 404 Not Found\nERROR 404: Not Found.";
      return outcome;
    };
    FetchResult fetched = Fetch(settings, "http://host/gone", runner, log);
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error(),
              "no response: the server answered with an error (downloader exit code 8: ERROR 404: "
              "Not Found.)");
    EXPECT_TRUE(log.Has("DOWNLOADER EXIT CODE: 8"));
    EXPECT_TRUE(log.Has("DOWNLOADER: ERROR 404: Not Found."));
    EXPECT_FALSE(log.Has("SIZE BEFORE"));
  }
}

TEST_F(FetchTest, RunnerFailureIsReported) {
  runner.action = [this](const Command&) {
    WriteFile(work.Path() / "temp.bin", "HTTP/1.1 200 OK\r\n\r\npartial");
    RunOutcome outcome;
    outcome.failure = RunFailure::TimedOut(std::chrono::seconds(7));
    outcome.stderrTail = "Connecting to host... ";
    return outcome;
  };
  FetchResult fetched = Fetch(settings, "http://host/slow", runner, log);
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error(), "the downloader timed out after 7 s");
  EXPECT_TRUE(log.Has("DOWNLOADER: Connecting to host..."));
}

TEST_F(FetchTest, UnwritableBodyFileIsAFailure) {
  std::filesystem::create_directory(work.Path() / "temp2.bin");
  Responds("HTTP/1.1 200 OK\r\n\r\nbody");
  FetchResult fetched = Fetch(settings, "http://host/", runner, log);
  ASSERT_FALSE(fetched.ok());
  EXPECT_NE(fetched.error().find("temp2.bin"), std::string::npos);
}

TEST_F(FetchTest, APageAboveTheLimitIsRefusedAndItsResponseDeleted) {
  settings.maxBody = 1000;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  const struct {
    const char* name;
    std::size_t body;
    bool served;
  } cases[] = {
      {"at the limit", 1000, true},
      {"one byte more", 1001, false},
      {"past the room for the headers too", 1000 + kHeaderRoom + 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Responds(head + std::string(c.body, 'b'));
    FetchResult fetched = Fetch(settings, "http://host/big", runner, log);
    EXPECT_EQ(fetched.ok(), c.served);
    if (c.served) continue;
    EXPECT_EQ(fetched.error(),
              "the page is larger than the limit of 1000 bytes ([limits] max_body)");
    EXPECT_FALSE(std::filesystem::exists(work.Path() / "temp.bin"));
  }
  // The downloader itself is stopped while its response outgrows the limit: the system's file
  // size limit and the watch both know it.
  std::vector<std::string> watched;
  runner.action = [&](const Command& command) {
    EXPECT_EQ(command.maxFileBytes, 1000 + kHeaderRoom + 1);
    for (const std::size_t size : {1000 + kHeaderRoom, 1000 + kHeaderRoom + 1}) {
      WriteFile(work.Path() / "temp.bin", std::string(size, 'b'));
      if (command.watch) watched.push_back(command.watch());
    }
    return FakeRunner::Ended();
  };
  EXPECT_FALSE(Fetch(settings, "http://host/big", runner, log).ok());
  EXPECT_EQ(watched,
            (std::vector<std::string>{
                "", "the page is larger than the limit of 1000 bytes ([limits] max_body)"}));
}

TEST_F(FetchTest, APageCutShortIsLoggedAndMarked) {
  const struct {
    const char* name;
    int exitCode;
    std::string lengthField;
    bool incomplete;
  } cases[] = {
      {"cut short", 4, "Content-Length: 5000\r\n", true},
      {"whole, though the downloader failed", 4, "Content-Length: 300\r\n", false},
      {"short, but the downloader did not fail", 0, "Content-Length: 5000\r\n", false},
      {"no declared length", 4, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + c.lengthField +
                                 "\r\n" + std::string(300, 'b');
    runner.action = [&](const Command& command) {
      WriteFile(*FakeRunner::ResponseFile(command), response);
      return FakeRunner::Ended(c.exitCode);
    };
    FetchResult fetched = Fetch(settings, "http://host/cut", runner, log);
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_EQ(log.Has("WARNING: incomplete page (300 of 5000 bytes; downloader exit code 4)"),
              c.incomplete);
    EXPECT_EQ(fetched->incompleteNote,
              c.incomplete ? "<p>[Incomplete page: 300 of 5000 bytes]" : "");
  }
}

}  // namespace
}  // namespace lumaret

// The fetch stage end to end: the real wget against tests/support/http_server.py on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fetch/downloader.h"
#include "local_http_server.h"
#include "process/shell_and_wait.h"
#include "support/fake_log.h"
#include "support/files.h"

namespace lumaret {
namespace {

using namespace std::chrono_literals;
using support::FakeLog;
using support::ReadFile;
using support::TempFolder;
using support::WriteFile;
using support::WriteScript;

constexpr const char* kWget = "/usr/bin/wget";

class CountingRunner : public ProcessRunner {
 public:
  int calls = 0;
  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override {
    ++calls;
    return m_real.ShellAndWait(command, limit);
  }

 private:
  StopToken m_stop;
  SystemProcessRunner m_real{m_stop};
};

std::string AllBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

class FetchE2eTest : public ::testing::Test {
 protected:
  FetchE2eTest() {
    std::filesystem::create_directory(site());
    settings.DownloaderPath = kWget;
    settings.WorkFolder = work.Prefix();
    settings.timeout = std::chrono::milliseconds(120s);
    server = std::make_unique<testing::LocalHttpServer>(site(), work.Path() / "server.log");
  }
  void SetUp() override { ASSERT_NE(server->port(), 0) << server->error(); }

  std::filesystem::path site() const { return work.Path() / "site"; }

  // Exactly one downloader run per fetch.
  FetchResult FetchUrl(const std::string& url) {
    CountingRunner runner;
    log.Clear();
    FetchResult fetched = Fetch(settings, url, runner, log);
    EXPECT_EQ(runner.calls, 1);
    return fetched;
  }
  std::string BodyFile() const { return ReadFile(work.Path() / "temp2.bin"); }

  TempFolder work;
  FetchSettings settings;
  FakeLog log;
  std::unique_ptr<testing::LocalHttpServer> server;
};

TEST_F(FetchE2eTest, ServerSeesTheUserAgentOfEachProtocol) {
  for (bool Protocol19 : {true, false}) {
    SCOPED_TRACE(Protocol19);
    settings.Protocol19 = Protocol19;
    FetchResult fetched = FetchUrl(server->Url("/ua"));
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_EQ(fetched->body, UserAgent(Protocol19));
    EXPECT_EQ(fetched->ContentType, "text/plain");
    EXPECT_NE(ReadFile(work.Path() / "server.log").find("User-Agent: " + UserAgent(Protocol19)),
              std::string::npos);
  }
}

TEST_F(FetchE2eTest, WindowsLettersOfTheUrlReachTheDownloaderUnchanged) {
  // wget escapes the bytes it was given; had they passed through UTF-8 they would arrive as
  // %EF%BF%BD.
  FetchResult fetched = FetchUrl(server->Url("/ua?q=\x9a\xe8\x9e"));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_NE(ReadFile(work.Path() / "server.log").find("GET /ua?q=%9A%E8%9E "), std::string::npos);
}

TEST_F(FetchE2eTest, BodyIsByteExactAlsoAfterALongerOne) {
  const std::string page = "<html><body>\xe8\x9a\x9e\r\n\0\xff</body></html>" + AllBytes(3000);
  WriteFile(site() / "page.html", page);
  WriteFile(site() / "long.html", AllBytes(200000));
  ASSERT_TRUE(FetchUrl(server->Url("/long.html")).ok());
  ASSERT_EQ(BodyFile().size(), 200000U);

  FetchResult fetched = FetchUrl(server->Url("/page.html"));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->ContentType, "text/html");
  EXPECT_EQ(fetched->body, page);
  EXPECT_EQ(BodyFile(), page);
  EXPECT_EQ(log.lines, std::vector<std::string>{"SIZE BEFORE: " + std::to_string(page.size())});
}

TEST_F(FetchE2eTest, ServedForms) {
  WriteFile(site() / "page.html", "<p>page</p>");
  WriteFile(site() / "a b.html", "<p>spaced</p>");
  const struct {
    const char* name;
    std::string path;
    std::string type;
    std::string body;
  } cases[] = {
      {"redirect followed", "/redirect?to=/page.html", "text/html", "<p>page</p>"},
      {"chunked", "/chunked", "text/html", "<html><body><p>chunked body</p></body></html>"},
      {"URL with a space", "/a b.html", "text/html", "<p>spaced</p>"},
      {"Content-type", "/header/Content-type/text/html", "text/html",
       "<html><body><p>small page</p></body></html>"},
      {"content-type", "/lowercase-header", "text/html",
       "<html><body><p>small page</p></body></html>"},
      {"parameters", "/type/TEXT/HTML%3Bcharset%3Dutf-8/page.html", "text/html", "<p>page</p>"},
      {"LF line ends", "/lf-headers", "text/html", "<html><body><p>small page</p></body></html>"},
      {"no Content-Type", "/no-content-type", "", "<html><body><p>small page</p></body></html>"},
      {"picture bytes", "/bytes/1000?type=image/gif", "image/gif", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FetchResult fetched = FetchUrl(server->Url(c.path));
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_EQ(fetched->ContentType, c.type);
    if (!c.body.empty()) {
      EXPECT_EQ(fetched->body, c.body);
    }
    EXPECT_EQ(BodyFile(), fetched->body);
  }
}

TEST_F(FetchE2eTest, FailedDownloadsAreNoResponse) {
  WriteFile(site() / "page.html", "<p>page</p>");
  const struct {
    const char* name;
    std::string url;
    const char* exitCode;
  } cases[] = {
      {"404", server->Url("/status/404"), "8"},
      {"500", server->Url("/status/500"), "8"},
      // Nothing listens on port 1.
      {"refused", "http://127.0.0.1:1/", "4"},
      // After "--", wget takes it as a host name, not as its option.
      {"leading dash", "--version", "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FetchUrl(server->Url("/page.html")).ok());  // an old response is in place
    FetchResult fetched = FetchUrl(c.url);
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error().rfind("no response: ", 0), 0U) << fetched.error();
    EXPECT_NE(fetched.error().find(std::string(" (downloader exit code ") + c.exitCode),
              std::string::npos)
        << fetched.error();
    EXPECT_TRUE(log.Has(std::string("DOWNLOADER EXIT CODE: ") + c.exitCode));
    EXPECT_TRUE(log.Has("DOWNLOADER: ")) << "the downloader's last error lines";
  }
}

TEST_F(FetchE2eTest, DownloaderThatHangsIsKilledAtItsLimit) {
  const std::string sleeper = WriteScript(work.Path() / "sleeper", "#!/bin/sh\nexec sleep 600\n");
  settings.timeout = 2s;
  for (const std::string& program : {sleeper, std::string(kWget)}) {
    SCOPED_TRACE(program);
    settings.DownloaderPath = program;
    FetchResult fetched = FetchUrl(server->Url("/slow/600"));
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error(), "the downloader timed out after 2 s");
  }
}

TEST_F(FetchE2eTest, FakeDownloaders) {
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n!markup";
  WriteFile(work.Path() / "canned.bin", response);
  const std::string writer = WriteScript(
      work.Path() / "writer",
      "#!/bin/sh\nfor a; do case \"$a\" in --output-document=*) out=\"${a#--output-document=}\";;"
      " esac; done\ncat '" +
          (work.Path() / "canned.bin").string() + "' > \"$out\"\n");
  const std::string quitter = WriteScript(work.Path() / "quitter", "#!/bin/sh\nexit 0\n");

  settings.DownloaderPath = writer;
  FetchResult fetched = FetchUrl("http://anything/");
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->ContentType, "text/plain");
  EXPECT_EQ(fetched->body, "!markup");

  settings.DownloaderPath = quitter;
  fetched = FetchUrl("http://anything/");
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error(),
            "no response: the downloader ended without saving one (downloader exit code 0)");

  settings.DownloaderPath = (work.Path() / "missing-downloader").string();
  fetched = FetchUrl("http://anything/");
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(
      fetched.error().rfind("the downloader could not start " + settings.DownloaderPath + ": ", 0),
      0U)
      << fetched.error();
}

}  // namespace
}  // namespace lumaret

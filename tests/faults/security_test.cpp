// What arrives over the line cannot steer a program or the operator's terminal: a URL reaches
// the downloader as exactly one argument after "--" (one with a password in a file of the user's
// alone, never in the log), work file paths reach the converter whole, and the console shows
// control bytes as visible symbols.
#include <filesystem>
#include <iterator>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"

namespace lumaret::faults {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Records its arguments exactly (count, then each ended by NUL) and answers with a small page.
std::string RecordingDownloader(const FaultRun& run) {
  return "{ printf '%s\\n' \"$#\"; printf '%s\\0' \"$@\"; } > '" + run.Folder() +
         "/argv.rec'\n"
         "for a; do case \"$a\" in --output-document=*) out=${a#--output-document=};; esac; done\n"
         "printf 'HTTP/1.1 200 OK\\r\\nContent-Type: text/html\\r\\n\\r\\n<p>recorded</p>' > "
         "\"$out\"\n";
}

std::vector<std::string> RecordedArguments(const std::string& path) {
  const std::string record = ReadFile(path);
  const std::size_t lf = record.find('\n');
  std::vector<std::string> arguments;
  if (lf == std::string::npos) return arguments;
  for (std::size_t start = lf + 1, end; (end = record.find('\0', start)) != std::string::npos;
       start = end + 1)
    arguments.push_back(record.substr(start, end - start));
  if (std::to_string(arguments.size()) != record.substr(0, lf)) arguments.push_back("<count>");
  return arguments;
}

TEST(Security, EveryUrlReachesTheDownloaderAsOneArgumentAfterTheDoubleDash) {
  FaultRun run;
  run.Options().downloader = run.Script("downloader", RecordingDownloader(run));
  ASSERT_TRUE(run.Start());
  const std::string pwned = run.Folder() + "/pwned";
  // With no page before it, a URL text beginning with '-' would stay as it is: it is refused
  // and the downloader never runs.
  for (const std::string& sent : {"-O" + pwned + " --version", "--output-document=" + pwned}) {
    SCOPED_TRACE(sent);
    std::filesystem::remove(run.Folder() + "/argv.rec");
    EXPECT_TRUE(AnsweredWith(run.Serve(sent), "ninth character")) << run.Proxy().Stdout();
    EXPECT_FALSE(std::filesystem::exists(run.Folder() + "/argv.rec"));
  }
  struct Case {
    std::string sent, reached;
  };
  const std::string urls[] = {
      "http://127.0.0.1:9/a b  c",
      "http://127.0.0.1:9/line\nfeed\ttab",
      "http://127.0.0.1:9/x;touch " + pwned,
      "http://127.0.0.1:9/$(touch " + pwned + ")",
      "http://127.0.0.1:9/`touch " + pwned + "`",
      "http://127.0.0.1:9/x>" + pwned,
      "http://127.0.0.1:9/x|touch " + pwned + "|",
      "http://127.0.0.1:9/'single' \"double\" &amp; \\ *",
  };
  std::vector<Case> all;
  for (const std::string& url : urls) all.push_back({url, url});
  for (const auto& [sent, url] : all) {
    SCOPED_TRACE(sent);
    std::filesystem::remove(run.Folder() + "/argv.rec");
    EXPECT_TRUE(AnsweredWith(run.Serve(sent), "recorded")) << run.Proxy().Stdout();
    EXPECT_THAT(
        RecordedArguments(run.Folder() + "/argv.rec"),
        ElementsAre("--save-headers", "--output-document=" + run.Proxy().WorkFolder() + "temp.bin",
                    "--user-agent=DozivuZir/1.9", "--tries=2", "--timeout=20", "--", url));
  }
  EXPECT_FALSE(std::filesystem::exists(pwned));
}

// Copies the input file the downloader is given, and its mode, while it runs.
std::string UrlFileRecorder(const FaultRun& run) {
  return "for a; do case \"$a\" in --input-file=*) in=${a#--input-file=};; esac; done\n"
         "[ -n \"$in\" ] && cp \"$in\" '" +
         run.Folder() + "/url.rec' && stat -c %a \"$in\" > '" + run.Folder() + "/mode.rec'\n";
}

// The password never reaches the log (the console and the log file) or the downloader's command
// line, which every local user can read, whatever its form; the query string stays, as it is
// part of the page's address. Each password holds "Zq9", which nothing else does.
TEST(Security, AUrlWithAPasswordReachesTheDownloaderInAFileOfTheUsersAlone) {
  FaultRun run;
  run.Options().downloader =
      run.Script("downloader", UrlFileRecorder(run) + RecordingDownloader(run));
  const std::string logFile = run.Folder() + "/lumaret.log";
  run.Options().settingsText += "[app]\nlog_file=" + logFile + "\n";
  ASSERT_TRUE(run.Start());
  const std::string work = run.Proxy().WorkFolder();
  struct Case {
    std::string url;
    std::string logged;  // the ABSOLUTE URL line's URL
  };
  const Case cases[] = {
      {"http://alice:Zq9%3Acr%40t@127.0.0.1:9/p?token=abc&x=1",
       "http://alice:***@127.0.0.1:9/p?token=abc&x=1"},
      {"http://alice:Zq9 cr et@127.0.0.1:9/p", "http://alice:***@127.0.0.1:9/p"},
      {"http://alice:Zq9@x@y@127.0.0.1:9/p", "http://alice:***@127.0.0.1:9/p"},
      {"http://alice:Zq9!$&'()*+,;=:[]@127.0.0.1:9/p", "http://alice:***@127.0.0.1:9/p"},
      {"HTTP://alice:Zq9@127.0.0.1:9/p", "HTTP://alice:***@127.0.0.1:9/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::filesystem::remove(run.Folder() + "/argv.rec");
    EXPECT_TRUE(AnsweredWith(run.Serve(c.url), "recorded"));
    EXPECT_THAT(RecordedArguments(run.Folder() + "/argv.rec"),
                ElementsAre("--save-headers", "--output-document=" + work + "temp.bin",
                            "--user-agent=DozivuZir/1.9", "--tries=2", "--timeout=20",
                            "--input-file=" + work + "url.txt"));
    EXPECT_EQ(ReadFile(run.Folder() + "/url.rec"), c.url + "\n");
    EXPECT_EQ(ReadFile(run.Folder() + "/mode.rec"), "600\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(work + "url.txt")));
    const std::vector<std::string> log = run.RequestLog();
    EXPECT_THAT(log, Contains("RECEIVED: GET URL " + c.logged));
    EXPECT_THAT(log, Contains("ABSOLUTE URL: " + c.logged));
  }

  // Without a scheme it is no URL: refused, with a page that says so, before any program runs.
  std::filesystem::remove(run.Folder() + "/argv.rec");
  for (const std::string login : {"alice:Zq9@127.0.0.1:9/ok.html", "alice:Zq9 x@127.0.0.1:9/"}) {
    SCOPED_TRACE(login);
    const auto answer = run.Serve(login);
    EXPECT_TRUE(AnsweredWith(answer, "is not a URL")) << run.Proxy().Stdout();
    EXPECT_THAT(DataOf(answer), Not(HasSubstr("Zq9")));
    EXPECT_THAT(run.RequestLog(), Contains(HasSubstr("RECEIVED: GET URL alice:***@127.0.0.1:9/")));
    EXPECT_TRUE(run.LogHasError("is not a URL"));
  }
  EXPECT_FALSE(std::filesystem::exists(run.Folder() + "/argv.rec"));

  // A line break would make a second URL of the downloader's input.
  EXPECT_TRUE(AnsweredWith(run.Serve("http://alice:Zq9@127.0.0.1:9/a\nhttp://127.0.0.1:9/b"),
                           kFailurePageText));
  EXPECT_TRUE(run.LogHasError("cannot hold a line break"));
  EXPECT_FALSE(std::filesystem::exists(run.Folder() + "/argv.rec"));

  EXPECT_THAT(run.Proxy().LogLines(), Each(Not(HasSubstr("Zq9"))));
  EXPECT_THAT(ReadFile(logFile), HasSubstr("ABSOLUTE URL: http://alice:***@127.0.0.1:9/p"));
  EXPECT_THAT(ReadFile(logFile), Not(HasSubstr("Zq9")));
}

// With the real wget and a server that asks for Basic authentication: the name and password
// sign in, a wrong one is refused, and a redirect to another host does not get them.
TEST(Security, RealWgetSignsInWithTheNameAndPasswordOfTheUrl) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  const std::string url = run.Url("/basic/alice/s3cr%40t/");
  const std::string signedIn = "http://alice:s3cr%40t@" + url.substr(std::string("http://").size());
  EXPECT_TRUE(AnsweredWith(run.Serve(signedIn), "signed in as alice")) << run.Proxy().Stdout();
  const std::string wrong = "http://alice:guess@" + url.substr(std::string("http://").size());
  EXPECT_TRUE(AnsweredWith(run.Serve(wrong), kFailurePageText));
  EXPECT_TRUE(run.LogHasError("the server asked for a name and password"));
  EXPECT_THAT(run.RequestLog(), Each(Not(HasSubstr("guess"))));

  // 127.0.0.2 is another host on the loopback.
  support::TempFolder pages;
  testing::LocalHttpServer other(pages.Path(), pages.Path("requests.log"), "127.0.0.2");
  ASSERT_NE(other.port(), 0) << other.error();
  const std::string redirect = run.Url("/redirect?to=" + other.Url("/basic/alice/s3cr%2540t/"));
  const std::string away =
      "http://alice:s3cr%40t@" + redirect.substr(std::string("http://").size());
  EXPECT_TRUE(AnsweredWith(run.Serve(away), kFailurePageText)) << run.Proxy().Stdout();
  EXPECT_TRUE(run.LogHasError("the server asked for a name and password"));

  // A redirect that names a password: wget reports where it goes, and the log masks it.
  const std::string toLogin = "http://bob:Zq9 x@" + url.substr(std::string("http://").size());
  EXPECT_TRUE(AnsweredWith(run.Serve(run.Url("/redirect?to=" + toLogin + "nothere")),
                           kFailurePageText));
  EXPECT_THAT(run.RequestLog(), Contains(HasSubstr("bob:***@")));
  EXPECT_THAT(run.Proxy().LogLines(), Each(Not(HasSubstr("Zq9"))));
}

TEST(Security, ANulByteInTheUrlIsRefusedBeforeAnyProgramRuns) {
  FaultRun run;
  run.Options().downloader = run.Script("downloader", RecordingDownloader(run));
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(
      AnsweredWith(run.Serve(std::string("http://127.0.0.1:9/a\0b", 21)), kFailurePageText));
  EXPECT_TRUE(run.LogHasError("NUL"));
  EXPECT_FALSE(std::filesystem::exists(run.Folder() + "/argv.rec"));
}

TEST(Security, WorkFilePathsReachTheConverterWhole) {
  FaultRun run;
  const std::string work = run.Folder() + "/w $(touch pwned); `touch pwned` > y|z 'q\"/";
  std::filesystem::create_directories(work);
  run.Options().workFolder = work;
  run.Options().converter =
      run.Script("converter", "{ printf '%s\\n' \"$#\"; printf '%s\\0' \"$@\"; } > '" +
                                  run.Folder() + "/argv.rec'\nexec /usr/bin/convert \"$@\"\n");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(AnsweredWith(run.ServePath(kPicturePath), "P4\n32 32\n")) << run.Proxy().Stdout();
  EXPECT_THAT(RecordedArguments(run.Folder() + "/argv.rec"),
              ElementsAre(work + "temp2.bin[0]", "-resize", "240x240>", "-colors", "2",
                          work + "picture.pbm"));
  EXPECT_FALSE(std::filesystem::exists(run.Folder() + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// Code points of UTF-8 text; U+FFFD for a byte that starts no valid sequence.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int more = lead < 0x80       ? 0
                     : lead >> 5 == 6  ? 1
                     : lead >> 4 == 14 ? 2
                     : lead >> 3 == 30 ? 3
                                       : -1;
    if (more < 0 || i + more >= text.size() + (more == 0 ? 1 : 0)) {
      points.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t point = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k)
      point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += static_cast<std::size_t>(more) + 1;
  }
  return points;
}

::testing::AssertionResult ShowsNoControls(const std::string& text) {
  for (const char32_t point : CodePoints(text)) {
    if ((point < 0x20 && point != '\n' && point != '\t') || (point >= 0x7F && point <= 0x9F))
      return ::testing::AssertionFailure() << "code point " << static_cast<unsigned>(point);
  }
  return ::testing::AssertionSuccess();
}

TEST(Security, TheConsoleShowsControlBytesAsVisibleSymbols) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  // Clear screen, bell, delete, a C1 introducer byte, the rest of C0, undefined code-page bytes.
  std::string hostile = "/ctl\x1b[2J\x07\x7f\x9b\x85\x81\x83\x88\x90\x98\x08\x0e\x1b]0;title\x07";
  EXPECT_TRUE(AnsweredWith(run.Serve(run.Url(hostile)), kFailurePageText));
  const std::string log = run.Proxy().Stdout();
  EXPECT_TRUE(ShowsNoControls(log)) << log;
  EXPECT_TRUE(ShowsNoControls(run.Proxy().Stderr()));
  EXPECT_THAT(log, HasSubstr("/ctl\u241B[2J\u2407\u2421"));
  EXPECT_TRUE(run.ServesThePage());
}

}  // namespace
}  // namespace lumaret::faults

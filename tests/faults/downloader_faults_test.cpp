// A downloader that is missing, cannot run, dies, hangs or writes nonsense: the handheld still
// gets a page ended by the end byte, the log names the reason, and the next request is served.
#include <signal.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"
#include "support/processes.h"

namespace lumaret::faults {
namespace {

struct DownloaderCase {
  const char* name;
  const char* fault;   // shell run for the faulty URL; $out is the response file
  const char* error;   // in the "ERROR: " line; empty: the request is served
  const char* served;  // in the document when served
};

const DownloaderCase kDownloaderCases[] = {
    {"ExitsAtOnceWithNoOutput", "exit 0", "(downloader exit code 0", ""},
    {"Crashes", "kill -SEGV $$", "no response", ""},
    {"WritesNoHeaderBlock",
     "printf '<html><body>a body and no header block</body></html>\\n' > \"$out\"; exit 0",
     "no response", ""},
    {"WritesHeadersWithLfOnly",
     "printf 'HTTP/1.1 200 OK\\nContent-Type: text/html\\n\\n<p>lf ends</p>' > \"$out\"; exit 0",
     "", "lf ends"},
};

void PrintTo(const DownloaderCase& c, std::ostream* out) { *out << c.name; }

class DownloaderFault : public ::testing::TestWithParam<DownloaderCase> {};

TEST_P(DownloaderFault, AnswersLogsAndServesTheNextRequest) {
  const DownloaderCase& c = GetParam();
  FaultRun run;
  run.Options().downloader = run.Script("downloader", run.DownloaderBody(c.fault));
  ASSERT_TRUE(run.Start());

  const auto answer = run.ServePath(kFaultPath);
  if (*c.error) {
    EXPECT_TRUE(AnsweredWith(answer, kFailurePageText)) << run.Proxy().Stdout();
    EXPECT_TRUE(run.LogHasError(c.error));
  } else {
    EXPECT_TRUE(AnsweredWith(answer, c.served)) << run.Proxy().Stdout();
  }
  EXPECT_TRUE(run.ServesThePage());
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloaderFault, ::testing::ValuesIn(kDownloaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The operator repairs the setting's program between requests: the proxy never needed a restart.
TEST(DownloaderProgram, MissingOrNotExecutableFailsUntilRepaired) {
  struct Case {
    const char* name;
    bool exists;
    const char* error;
  };
  for (const Case& c : {Case{"missing", false, "could not start"},
                        Case{"not executable", true, "could not start"}}) {
    SCOPED_TRACE(c.name);
    FaultRun run;
    const std::string path = run.Folder() + "/broken-downloader";
    if (c.exists) run.Script("broken-downloader", run.DownloaderBody(), false);
    run.Options().downloader = path;
    ASSERT_TRUE(run.Start());

    EXPECT_TRUE(AnsweredWith(run.ServePath(kPagePath), kFailurePageText));
    EXPECT_TRUE(run.LogHasError(c.error));
    EXPECT_TRUE(run.LogHasError(path));

    run.Script("broken-downloader", run.DownloaderBody());
    EXPECT_TRUE(run.ServesThePage());
  }
}

TEST(DownloaderHang, IsKilledWithItsChildrenAtTheLimit) {
  FaultRun run;
  run.SetLimits({.downloader = seconds(2)});
  run.Options().downloader = run.Script(
      "downloader", run.DownloaderBody("sleep 600 & echo $$ > \"$dir/group.pid\"; wait"));
  ASSERT_TRUE(run.Start());

  EXPECT_TRUE(AnsweredWith(run.ServePath(kFaultPath), kFailurePageText));
  EXPECT_TRUE(run.LogHasError("timed out after 2 s"));
  // The whole process group goes, not just the script: nothing is left sleeping.
  const std::optional<pid_t> group = support::WaitForPidFile(run.Folder() + "/group.pid");
  ASSERT_TRUE(group);
  EXPECT_TRUE(support::WaitUntilGroupGone(*group));
  EXPECT_TRUE(run.ServesThePage());
}

TEST(DownloaderHugeBody, IsCutTo10240CharactersAndTheProxyGoesOn) {
  constexpr char kLine[] = "lumaret big body";
  FaultRun run;
  run.Options().downloader = run.Script(
      "downloader",
      run.DownloaderBody(std::string("printf 'HTTP/1.1 200 OK\\r\\nContent-Type: text/plain\\r\\n"
                                     "\\r\\n' > \"$out\"; yes '") +
                         kLine + "' | head -c 30000000 >> \"$out\"; exit 0"));
  ASSERT_TRUE(run.Start());

  const auto answer = run.ServePath(kFaultPath);
  EXPECT_TRUE(AnsweredWith(answer, std::string("<pre>") + kLine + " " + kLine));
  EXPECT_EQ(DataOf(answer).size(), 10240u);
  // Just below the default body limit of 32 MiB.
  EXPECT_TRUE(run.Proxy().WaitForLogText("SIZE BEFORE: 30000000"));
  EXPECT_TRUE(run.ServesThePage());
}

TEST(DownloaderFailure, Under11IsTheBarePageAndTheEndByte) {
  FaultRun run;
  run.Options().protocol = "1.1";
  run.Options().downloader = run.Script("downloader", run.DownloaderBody("exit 0"));
  ASSERT_TRUE(run.Start());
  run.Proxy().WriteToProxy("GET URL " + run.Url(kFaultPath) + "\r");
  std::string answer;
  for (std::string byte; (byte = run.Proxy().ReadFromProxy(1)).size() == 1 && byte[0] != 4;)
    answer += byte;
  EXPECT_THAT(answer, ::testing::StartsWith("<title>Not served</title>"));
  EXPECT_THAT(answer, ::testing::HasSubstr(kFaultPath));
  EXPECT_TRUE(run.LogHasError("no response"));
}

// A stop signal while the downloader hangs: the proxy must not sit out the downloader's limit,
// and the downloader's process group must not outlive it. A proxy killed outright takes its
// downloader with it all the same.
TEST(StopSignal, DuringAHangingDownloaderEndsPromptlyAndEndsTheDownloader) {
  for (const int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(::strsignal(signo));
    FaultRun run;
    run.SetLimits({.downloader = seconds(120)});
    run.Options().downloader = run.Script(
        "downloader", run.DownloaderBody("echo $$ > \"$dir/downloader.pid\"; sleep 600 & "
                                         "echo $! > \"$dir/sleeper.pid\"; wait"));
    ASSERT_TRUE(run.Start());
    run.Proxy().WriteToProxy("GET URL " + run.Url(kFaultPath) + "\r\x04\r");
    const std::optional<pid_t> sleeper = support::WaitForPidFile(run.Folder() + "/sleeper.pid");
    ASSERT_TRUE(sleeper) << run.Proxy().Stdout();
    const std::optional<pid_t> downloader =
        support::WaitForPidFile(run.Folder() + "/downloader.pid");
    ASSERT_TRUE(downloader);

    const auto stoppedAt = std::chrono::steady_clock::now();
    run.Proxy().Signal(signo);
    const std::optional<int> status = run.Proxy().WaitForExit(milliseconds(60000));
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, seconds(20)) << run.Proxy().Stdout();
    EXPECT_TRUE(support::WaitUntilGone(*downloader));
    if (signo == SIGKILL) {
      // Only the downloader itself hears of its parent's death; its own child is ours to end.
      ::kill(*sleeper, SIGKILL);
      continue;
    }
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_TRUE(run.LogHasError("was stopped"));
    EXPECT_TRUE(support::WaitUntilGone(*sleeper));
  }
}

}  // namespace
}  // namespace lumaret::faults

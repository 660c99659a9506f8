// The operator's log and the files the proxy writes, against what can stop them: a console pipe
// that nobody reads any more, and a file size limit set in the shell that starts the proxy.
#include <signal.h>

#include <fstream>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"

namespace lumaret::faults {
namespace {

using ::testing::HasSubstr;

TEST(ConsoleLog, AReaderThatStopsReadingCostsLinesNotServiceAndAStopStillEndsTheProxy) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  // Every request logs some hundreds of bytes: a few of them fill the one page of pipe.
  run.Proxy().PauseStdout();
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(AnsweredWith(run.ServePath(kPagePath), kPageText)) << "request " << i;
  }
  run.Proxy().ResumeStdout();
  EXPECT_TRUE(AnsweredWith(run.ServePath(kPagePath), kPageText));
  static const std::regex kDropped(R"(WARNING: [1-9]\d* log lines were dropped)");
  EXPECT_TRUE(run.Proxy().WaitForLogLine([](const std::string& line) {
    return std::regex_match(line, kDropped);
  })) << run.Proxy().Stdout();

  run.Proxy().PauseStdout();
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(AnsweredWith(run.ServePath(kPagePath), kPageText)) << "request " << i;
  }
  run.Proxy().Signal(SIGTERM);
  EXPECT_TRUE(run.Proxy().WaitForExit(seconds(2)).has_value());
}

TEST(FileSizeLimit, AWriteThatMeetsItIsHandledAsAFullDisk) {
  FaultRun run;
  // dash counts the limit in blocks of 512 bytes; -S leaves the hard limit, so the downloader
  // still gets its own.
  constexpr int kBlocks = 64;
  run.Options().shellBefore = "ulimit -S -f " + std::to_string(kBlocks);
  const std::string log = run.Folder() + "/lumaret.log";
  std::ofstream(log) << std::string(kBlocks * 512, '.');
  run.Options().settingsText += "[app]\nlog_file=" + log + "\n";
  ASSERT_TRUE(run.Start());

  // The page's work files outgrow the limit; the handheld still gets its answer.
  const auto answer = run.ServePath("/repeat/40000?type=text/html");
  EXPECT_TRUE(AnsweredWith(answer, kFailurePageText)) << run.Proxy().Stdout();
  EXPECT_TRUE(run.LogHasError(": File too large"));
  EXPECT_TRUE(run.Proxy().WaitForLogText("WARNING: cannot write to the log file " + log +
                                         ": File too large"))
      << run.Proxy().Stdout();
  EXPECT_TRUE(run.ServesThePage());
  EXPECT_TRUE(run.Proxy().Running());
}

}  // namespace
}  // namespace lumaret::faults

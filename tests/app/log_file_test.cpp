#include "app/log_file.h"
#include "support/files.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

namespace lumaret {
namespace {

using ::testing::ElementsAre;

// What the window or the console was given.
class RecordingFront : public OperatorFront {
 public:
  void AppendToLog(std::string_view What) override {
    calls.push_back("append " + std::string(What));
  }
  void Clear() override { calls.push_back("clear"); }
  void SetLogText(std::string_view Text) override { calls.push_back("text " + std::string(Text)); }
  void ShowFatal(const std::string& message, const std::string& detail) override {
    calls.push_back("fatal " + message + (detail.empty() ? "" : " / " + detail));
  }
  // Gives up at once when cancel is set, as a prompt past its limit does.
  std::string AskAbsoluteUrl() override {
    if (!cancel) return "http://typed/";
    LogPromptCancelled(PromptStopRequested());
    return "";
  }
  std::vector<std::string> calls;
  bool cancel = false;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of the file without their time stamps, which are checked on their own.
std::vector<std::string> Unstamped(const std::string& text) {
  static const std::regex kStamp(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) (\[\d+\] .*)$)");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    lines.push_back(std::regex_match(line, match, kStamp) ? match[2].str() : "UNSTAMPED " + line);
  }
  return lines;
}

class LogFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return m_dir.Path("lumaret.log").string(); }
  support::TempFolder m_dir;
  RecordingFront m_shown;
};

TEST_F(LogFileTest, EveryLineIsStampedWithItsRequestAndTheWindowSeesThemUnchanged) {
  auto logged = LoggedFront::Open(m_shown, Path());
  ASSERT_TRUE(logged.ok()) << logged.error();
  LoggedFront& front = **logged;
  front.SetLogText("Lumaret beta 2\r\nReleased\r\nhome");
  front.AppendToLog("LINE: attach the handheld to /dev/pts/3");
  front.Clear();
  front.AppendToLog("RECEIVED: GET     \xE8");
  front.AppendToLog("RECEIVED: \x04");
  front.Clear();
  front.AppendToLog("ERROR: x\x1B[2J");
  front.ShowFatal("ERROR: serial port gone; Lumaret stops", "");
  front.ShowFatal("WARNING: w\nCannot start: x", "usage\n  --help\n");
  EXPECT_EQ(front.AskAbsoluteUrl(), "http://typed/");

  EXPECT_THAT(Unstamped(ReadAll(Path())),
              ElementsAre("[0] Lumaret beta 2", "[0] Released", "[0] home",
                          "[0] LINE: attach the handheld to /dev/pts/3",
                          "[1] RECEIVED: GET     \u010D", "[1] RECEIVED: \u2404",
                          "[2] ERROR: x\u241B[2J", "[2] ERROR: serial port gone; Lumaret stops",
                          "[2] WARNING: w", "[2] Cannot start: x", "[2] usage", "[2]   --help"));
  EXPECT_THAT(m_shown.calls,
              ElementsAre("text Lumaret beta 2\r\nReleased\r\nhome",
                          "append LINE: attach the handheld to /dev/pts/3", "clear",
                          "append RECEIVED: GET     \xE8", "append RECEIVED: \x04", "clear",
                          "append ERROR: x\x1B[2J", "fatal ERROR: serial port gone; Lumaret stops",
                          "fatal WARNING: w\nCannot start: x / usage\n  --help\n"));
  struct stat info {};
  ASSERT_EQ(::stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, APromptGivenUpByTheWrappedFrontIsInTheFileToo) {
  auto logged = LoggedFront::Open(m_shown, Path());
  ASSERT_TRUE(logged.ok()) << logged.error();
  (*logged)->SetPromptLimits({std::chrono::seconds(1), [] { return true; }, nullptr});
  m_shown.cancel = true;
  EXPECT_EQ((*logged)->AskAbsoluteUrl(), "");
  EXPECT_THAT(Unstamped(ReadAll(Path())), ElementsAre("[0] PROMPT CANCELLED: Lumaret is ending"));
  EXPECT_THAT(m_shown.calls, ElementsAre("append PROMPT CANCELLED: Lumaret is ending"));
}

TEST_F(LogFileTest, AppendsToWhatIsThereAndFollowsACopytruncate) {
  std::ofstream(Path()) << "yesterday\n";
  auto logged = LoggedFront::Open(m_shown, Path());
  ASSERT_TRUE(logged.ok()) << logged.error();
  (*logged)->AppendToLog("one");
  EXPECT_THAT(Unstamped(ReadAll(Path())), ElementsAre("UNSTAMPED yesterday", "[0] one"));

  // logrotate's copytruncate: the file is copied away and emptied while the proxy runs.
  std::filesystem::copy_file(Path(), Path() + ".1");
  std::filesystem::resize_file(Path(), 0);
  (*logged)->AppendToLog("two");
  EXPECT_THAT(Unstamped(ReadAll(Path())), ElementsAre("[0] two"));  // no hole of zero bytes
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedIsNamed) {
  const std::string path = m_dir.Path("no-such-folder/lumaret.log").string();
  auto logged = LoggedFront::Open(m_shown, path);
  ASSERT_FALSE(logged.ok());
  EXPECT_EQ(logged.error().rfind("cannot open the log file " + path + ": ", 0), 0u)
      << logged.error();
}

TEST_F(LogFileTest, WhatIsPlantedAtItsNameIsRefusedAndNeitherFollowedNorWaitedOn) {
  const std::string victim = m_dir.Path("victim").string();
  std::ofstream(victim) << "the operator's own file\n";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a link", [&](const std::string& at) { std::filesystem::create_symlink(victim, at); },
       "it is a symbolic link, not a regular file"},
      // A pipe nobody reads would hold the start up for good.
      {"a named pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       "it is not a regular file"},
      {"another user's file",
       [](const std::string& at) {
         std::ofstream(at) << "";
         ASSERT_EQ(::chown(at.c_str(), ::geteuid() == 0 ? 65534 : ::geteuid(), -1), 0);
       },
       "it belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string_view(c.name) == "another user's file" && ::geteuid() != 0) continue;
    const std::string path = m_dir.Path(std::string("log-") + c.name).string();
    c.plant(path);
    auto logged = LoggedFront::Open(m_shown, path);
    ASSERT_FALSE(logged.ok());
    EXPECT_EQ(logged.error(), "cannot open the log file " + path + ": " + c.why);
  }
  EXPECT_EQ(ReadAll(victim), "the operator's own file\n");
}

TEST_F(LogFileTest, TheFileIsMadeReadableByItsOwnerOnly) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "there before, mode 0666" : "new");
    std::filesystem::remove(Path());
    if (existed) {
      std::ofstream(Path()) << "yesterday\n";
      ASSERT_EQ(::chmod(Path().c_str(), 0666), 0);
    }
    ASSERT_TRUE(LoggedFront::Open(m_shown, Path()).ok());
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

TEST_F(LogFileTest, AFileThatStopsTakingLinesIsToldWithTheSystemsReasonOnceEachWay) {
  auto logged = LoggedFront::Open(m_shown, Path());
  ASSERT_TRUE(logged.ok()) << logged.error();
  // A file size limit, as the proxy meets it: SIGXFSZ ignored, the write fails with EFBIG.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const rlimit small{100, saved.rlim_max};
  ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  for (int i = 0; i < 5; ++i) (*logged)->AppendToLog("a line of some length, ten of them fill it");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_DFL);
  (*logged)->AppendToLog("after");

  std::vector<std::string> warnings;
  for (const std::string& call : m_shown.calls)
    if (call.starts_with("append WARNING")) warnings.push_back(call);
  EXPECT_THAT(warnings,
              ElementsAre("append WARNING: cannot write to the log file " + Path() + ": " +
                              std::strerror(EFBIG),
                          "append WARNING: the log file " + Path() + " takes lines again"));
  EXPECT_THAT(ReadAll(Path()), ::testing::EndsWith("] after\n"));
}

}  // namespace
}  // namespace lumaret

/*
 * Runs small sh scripts through modShellAndWait::ShellAndWait and checks what comes back: the exit
 * code, the end of the error output, or the reason for a failure. Each script is written into a
 * folder that lives as long as its test, and some leave a file there that shows what they received
 * or which child they started. A program that ran to its end is ok() whatever its exit code, while
 * one that could not start, ran out of time or was stopped has a failure text. The stop request
 * outlasts the call it ends, so the test that makes it must also take it back.
 */
#include "fetch/shell_and_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fetch_test_support.h"

namespace lumaret {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteScript;

// Generous: the machine may be loaded; nothing here waits for a limit except the hang test.
constexpr auto kLimit = std::chrono::milliseconds(120s);

class ShellAndWaitTest : public ::testing::Test {
 protected:
  // Puts the interpreter line in front of the body and returns the path, ready to be used as the
  // program of a command.
  std::string Script(const std::string& name, const std::string& body) {
    return WriteScript(work.path() / name, "#!/bin/sh\n" + body);
  }
  ScopedTempDir work;
};

// The arguments would change if a shell read them on the way: $HOME and * would be expanded, "x;y"
// split and ">y" taken as a redirection. The empty one would be lost.
TEST_F(ShellAndWaitTest, ArgumentsArriveWholeAndByteExact) {
  const std::string out = (work.path() / "args").string();
  // printf ends each argument with a NUL, which no argument can contain, so the borders are clear:
  // "a b" and "" arrive as "a b\0\0".
  const std::string program = Script("echo-args", "printf '%s\\0' \"$@\" > \"" + out + "\"\n");
  const std::vector<std::string> arguments = {"a b", "",     "-x",  "--",    "$HOME",           "*",
                                              ">y",  "'q\"", "x;y", "$(id)", "\xe8\x9a\xff\r\n"};
  const RunOutcome outcome = modShellAndWait::ShellAndWait({program, arguments}, kLimit);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.exitCode, 0);
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + '\0';
  EXPECT_EQ(ReadFile(out), expected);
}

// The chatter is about 429,000 bytes, far more than a pipe holds, so the script would block if its
// error output were not read while it runs. Only the last five lines are expected, without the CR
// of the last one and without the line sent to standard output.
TEST_F(ShellAndWaitTest, ExitCodeAndTheLastErrorLines) {
  const std::string program =
      Script("noisy",
             "i=0; while [ $i -lt 20000 ]; do echo \"line $i of chatter\" >&2; i=$((i+1)); done\n"
             "echo 'out is not kept'\nprintf 'last one\\r\\n' >&2\nexit 3\n");
  const RunOutcome outcome = modShellAndWait::ShellAndWait({program, {}}, kLimit);
  // Exit code 3 is a result and not a failure of the run.
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_FALSE(outcome.crashed);
  EXPECT_EQ(outcome.stderrTail,
            "line 19996 of chatter\nline 19997 of chatter\nline 19998 of chatter\n"
            "line 19999 of chatter\nlast one");
}

TEST_F(ShellAndWaitTest, ErrorLinesReachTheObserverWholeAndTheEnvironmentIsChanged) {
  // 70,000 characters: more than one read, and more than a line may hold.
  const std::string program =
      Script("lines",
             "printf 'LC_ALL=%s HOME=%s\\r\\n' \"$LC_ALL\" \"${HOME:+set}\" >&2\n"
             "head -c 70000 /dev/zero | tr '\\0' x >&2\necho >&2\n"
             "printf '\\nno line end' >&2\n");
  // The third member holds changes to the environment and does not replace it: LC_ALL becomes C,
  // and HOME must still be set for the script to print "set".
  Command command{program, {}, {"LC_ALL=C"}};
  std::vector<std::pair<std::string, bool>> lines;
  // The view is copied into a string at once, so the list does not depend on the reader's buffer.
  command.OnErrorLine = [&lines](std::string_view line, bool whole) {
    lines.emplace_back(line, whole);
  };
  const RunOutcome outcome = modShellAndWait::ShellAndWait(command, kLimit);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0], std::make_pair(std::string("LC_ALL=C HOME=set"), true));
  // The overlong line is reported once, cut to kMaxErrorLine characters and marked as not whole;
  // its rest does not show up as further lines. The line after it is empty, and the last one
  // counts as whole although it has no line end.
  EXPECT_EQ(lines[1], std::make_pair(std::string(kMaxErrorLine, 'x'), false));
  EXPECT_EQ(lines[2], std::make_pair(std::string(), true));
  EXPECT_EQ(lines[3], std::make_pair(std::string("no line end"), true));
}

// The script waits for a background sleep, so killing the shell alone would leave that child
// running. "waiting" is printed before the hang and must survive the kill in stderrTail.
TEST_F(ShellAndWaitTest, ProgramThatHangsIsKilledAtItsLimit) {
  // The child it starts must go too, or it would outlive the test.
  const std::string pidFile = (work.path() / "child.pid").string();
  const std::string program =
      Script("hang", "echo waiting >&2\nsleep 600 &\necho $! > \"" + pidFile + "\"\nwait\n");
  const RunOutcome outcome = modShellAndWait::ShellAndWait({program, {}}, 2s);
  EXPECT_EQ(outcome.failure, "timed out after 2 s");
  EXPECT_TRUE(outcome.crashed);
  EXPECT_EQ(outcome.stderrTail, "waiting");
  const std::string childPid = ReadFile(pidFile);
  ASSERT_FALSE(childPid.empty());
  // echo ended the pid with a line feed, which must not become part of the path.
  const std::filesystem::path proc = "/proc/" + childPid.substr(0, childPid.find('\n'));
  // The group was sent SIGKILL; the orphan is reaped by init soon after.
  for (int i = 0; i < 600 && std::filesystem::exists(proc / "stat"); ++i) {
    // The state follows the program name in brackets, as in "123 (sleep) Z 1", and Z marks a
    // process that is dead but not yet reaped. An empty text means that the entry is gone. The
    // loop allows 600 rounds of 50 ms, about 30 s.
    const std::string stat = ReadFile(proc / "stat");
    if (stat.find(") Z") != std::string::npos || stat.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  const std::string stat = ReadFile(proc / "stat");
  EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
}

TEST_F(ShellAndWaitTest, StopRequestKillsTheProgramLongBeforeItsLimit) {
  const std::string pidFile = (work.path() / "child.pid").string();
  const std::string program = Script("hang", "sleep 600 &\necho $! > \"" + pidFile + "\"\nwait\n");
  // The stop is requested once the pid file has content, so the script and its child are known to
  // be running by then.
  std::thread stopper([&] {
    while (ReadFile(pidFile).empty()) std::this_thread::sleep_for(20ms);
    modShellAndWait::RequestStop();
  });
  const auto started = std::chrono::steady_clock::now();
  const RunOutcome outcome = modShellAndWait::ShellAndWait({program, {}}, kLimit);
  // Joined before the request is withdrawn; otherwise the thread could set it again afterwards.
  stopper.join();
  // Without this the request would still stand when later tests start their programs.
  modShellAndWait::RequestStop(false);
  EXPECT_EQ(outcome.failure, "was stopped: Lumaret is ending");
  // Half the limit is 60 s, so a run that ended only by its timeout would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit / 2);
  // Its child was sent SIGKILL too and is gone (or a zombie) soon after.
  const std::string childPid = ReadFile(pidFile);
  const std::string proc = "/proc/" + childPid.substr(0, childPid.find('\n')) + "/stat";
  std::string stat = ReadFile(proc);
  for (int i = 0; i < 600 && !stat.empty() && stat.find(") Z") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    stat = ReadFile(proc);
  }
  EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
}

// The script closes its error output a second before it exits. The end of that stream must not be
// taken for the end of the program, or exit code 5 would be lost.
TEST_F(ShellAndWaitTest, ClosedErrorOutputStillWaitsForTheEnd) {
  const std::string program = Script("quiet", "exec 2>&-\nsleep 1\nexit 5\n");
  const RunOutcome outcome = modShellAndWait::ShellAndWait({program, {}}, kLimit);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  EXPECT_EQ(outcome.exitCode, 5);
}

// Two different causes: no file at that path, and a file without execute permission.
TEST_F(ShellAndWaitTest, ProgramThatCannotStartFailsWithTheReason) {
  const std::string notExecutable = (work.path() / "plain.txt").string();
  testing::WriteFile(notExecutable, "not a program");
  const struct {
    const char* name;
    std::string program;
  } cases[] = {
      {"missing", (work.path() / "no-such-program").string()},
      {"not executable", notExecutable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome outcome = modShellAndWait::ShellAndWait({c.program, {"x"}}, kLimit);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.failure.rfind("could not start " + c.program + ": ", 0), 0U)
        << outcome.failure;
    // Something must follow the colon. The wording is left open because it depends on the system.
    EXPECT_GT(outcome.failure.size(), ("could not start " + c.program + ": ").size());
  }
}

}  // namespace
}  // namespace lumaret

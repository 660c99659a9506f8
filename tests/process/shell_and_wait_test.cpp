/*
 * Runs real shell scripts through the system's process runner and checks what comes back: exit
 * code, error tail, failure text, observed error lines and the fate of child processes. A test
 * typically writes a script into the fixture's temporary folder, hands it to ShellAndWait with a
 * time limit, then checks the outcome and the files the script left. Scripts that start a
 * background child record its pid in a file, from which GoneSoon learns which process must have
 * been killed and reaped. The fixture's stop token is shared with the runner, so another thread
 * can end a run early.
 */
#include "process/shell_and_wait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/processes.h"

namespace lumaret {
namespace {

using namespace std::chrono_literals;
using support::ReadFile;

// The failure as the callers word it; empty when the program ran to its end.
std::string FailureText(const RunOutcome& outcome) {
  return outcome.failure ? outcome.failure->Text() : std::string();
}
using support::TempFolder;
using support::WriteScript;

// Generous: the machine may be loaded; nothing here waits for a limit except the hang test.
constexpr auto kLimit = std::chrono::milliseconds(120s);

// True once the process whose pid the file holds has left the process table: ended and reaped,
// not a zombie. The runner reaps what its programs leave behind, so nothing may linger.
::testing::AssertionResult GoneSoon(const std::string& pidFile) {
  const std::optional<pid_t> pid = support::WaitForPidFile(pidFile);
  if (!pid) return ::testing::AssertionFailure() << "no process number in " << pidFile;
  return support::WaitUntilReaped(*pid);
}

// Built afresh for each test, so a stop requested in one does not reach the runner of the next.
class ShellAndWaitTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    return WriteScript(work.Path() / name, "#!/bin/sh\n" + body);
  }
  std::string Path(const std::string& name) const { return (work.Path() / name).string(); }
  TempFolder work;
  // Must stay above runner, which is constructed from it: members are initialised in declaration
  // order and destroyed in reverse.
  StopToken stop;
  SystemProcessRunner runner{stop};
};

TEST_F(ShellAndWaitTest, ArgumentsArriveWholeAndByteExact) {
  const std::string out = (work.Path() / "args").string();
  // printf repeats its format for each argument, so every one is followed by a NUL, a byte no
  // argument can contain. An empty argument thus still shows up, as a lone NUL.
  const std::string program = Script("echo-args", "printf '%s\\0' \"$@\" > \"" + out + "\"\n");
  // Each of these would change or vanish if a shell parsed the command again: blanks, an empty
  // word, option look-alikes, expansions, quotes and separators. The last is not valid UTF-8 and
  // ends in CR LF, so re-encoding or trimming would show too.
  const std::vector<std::string> arguments = {"a b", "",     "-x",  "--",    "$HOME",           "*",
                                              ">y",  "'q\"", "x;y", "$(id)", "\xe8\x9a\xff\r\n"};
  const RunOutcome outcome = runner.ShellAndWait({program, arguments}, kLimit);
  // The message is evaluated only when the check fails, which is when there is a failure to
  // dereference.
  ASSERT_TRUE(outcome.ok()) << outcome.failure->Text();
  EXPECT_EQ(outcome.exitCode, 0);
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + '\0';
  EXPECT_EQ(ReadFile(out), expected);
}

// The script writes over 400 KB of error output, more than a pipe normally holds, so a runner that
// did not read while the program runs would leave it blocked until the limit. Only the last five
// lines are kept, without the final CR LF, and standard output stays out of them.
TEST_F(ShellAndWaitTest, ExitCodeAndTheLastErrorLines) {
  const std::string program =
      Script("noisy",
             "i=0; while [ $i -lt 20000 ]; do echo \"line $i of chatter\" >&2; i=$((i+1)); done\n"
             "echo 'out is not kept'\nprintf 'last one\\r\\n' >&2\nexit 3\n");
  const RunOutcome outcome = runner.ShellAndWait({program, {}}, kLimit);
  ASSERT_TRUE(outcome.ok()) << outcome.failure->Text();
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
  // The entry is added to the inherited environment instead of replacing it: the script prints
  // "set" only if HOME is still there. The test therefore needs HOME in its own environment.
  Command command{program, {}, {"LC_ALL=C"}};
  std::vector<std::pair<std::string, bool>> lines;
  // The text is copied into a string, so the record does not depend on the viewed buffer after the
  // callback returns.
  command.onErrorLine = [&lines](std::string_view line, bool whole) {
    lines.emplace_back(line, whole);
  };
  const RunOutcome outcome = runner.ShellAndWait(command, kLimit);
  ASSERT_TRUE(outcome.ok()) << outcome.failure->Text();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0], std::make_pair(std::string("LC_ALL=C HOME=set"), true));
  // The overlong line arrives once, cut to kMaxErrorLine and marked as not whole; the rest of its
  // 70,000 characters is dropped, not delivered as a further line.
  EXPECT_EQ(lines[1], std::make_pair(std::string(kMaxErrorLine, 'x'), false));
  EXPECT_EQ(lines[2], std::make_pair(std::string(), true));
  // Output that ends without a newline is still delivered, and counts as whole.
  EXPECT_EQ(lines[3], std::make_pair(std::string("no line end"), true));
}

TEST_F(ShellAndWaitTest, ProgramThatHangsIsKilledAtItsLimit) {
  // The child it starts must go too, or it would outlive the test. The shell ends on SIGTERM.
  const std::string pidFile = (work.Path() / "child.pid").string();
  const std::string program =
      Script("hang", "echo waiting >&2\nsleep 600 &\necho $! > \"" + pidFile + "\"\nwait\n");
  const RunOutcome outcome = runner.ShellAndWait({program, {}}, 2s);
  EXPECT_EQ(FailureText(outcome), "timed out after 2 s");
  // The shell sets no trap, so the signal itself ends it, and that is reported as a crash.
  EXPECT_TRUE(outcome.crashed);
  EXPECT_EQ(outcome.stderrTail, "waiting");
  EXPECT_TRUE(GoneSoon(pidFile));
}

TEST_F(ShellAndWaitTest, StopRequestKillsTheProgramLongBeforeItsLimit) {
  const std::string pidFile = (work.Path() / "child.pid").string();
  const std::string program = Script("hang", "sleep 600 &\necho $! > \"" + pidFile + "\"\nwait\n");
  // Stops only once the child's pid is on disk; an earlier stop could end the script before it had
  // a child to check. If the file never appears, the wait gives up after 20 s and the stop is
  // requested anyway, so the join below still returns.
  std::thread stopper([&] {
    support::WaitForPidFile(pidFile);
    stop.RequestStop();
  });
  const auto started = std::chrono::steady_clock::now();
  const RunOutcome outcome = runner.ShellAndWait({program, {}}, kLimit);
  stopper.join();
  EXPECT_EQ(FailureText(outcome), "was stopped: Lumaret is ending");
  // Half the limit is 60 s, which leaves room for the stopper's own wait of up to 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit / 2);
  // Its child went with it.
  EXPECT_TRUE(GoneSoon(pidFile));
}

// The script closes its error output a second before it exits. A runner that took the end of that
// stream for the end of the program would miss exit code 5.
TEST_F(ShellAndWaitTest, ClosedErrorOutputStillWaitsForTheEnd) {
  const std::string program = Script("quiet", "exec 2>&-\nsleep 1\nexit 5\n");
  const RunOutcome outcome = runner.ShellAndWait({program, {}}, kLimit);
  ASSERT_TRUE(outcome.ok()) << outcome.failure->Text();
  EXPECT_EQ(outcome.exitCode, 5);
}

TEST_F(ShellAndWaitTest, ProgramThatCannotStartFailsWithTheReason) {
  const std::string notExecutable = (work.Path() / "plain.txt").string();
  // WriteFile, unlike WriteScript, gives the file no execute permission.
  support::WriteFile(notExecutable, "not a program");
  const struct {
    const char* name;
    std::string program;
  } cases[] = {
      {"missing", (work.Path() / "no-such-program").string()},
      {"not executable", notExecutable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome outcome = runner.ShellAndWait({c.program, {"x"}}, kLimit);
    ASSERT_FALSE(outcome.ok());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(FailureText(outcome).rfind("could not start " + c.program + ": ", 0), 0U)
        << FailureText(outcome);
    // Some reason must follow the prefix, but its wording is left open.
    EXPECT_GT(FailureText(outcome).size(), ("could not start " + c.program + ": ").size());
  }
}

// The shell exits at once while its sleep still holds the inherited error output open. Waiting for
// that stream to close would last until the limit, so the run must end with the shell and take the
// sleep along.
TEST_F(ShellAndWaitTest, WhatAProgramLeavesRunningEndsWithIt) {
  const std::string pidFile = Path("child.pid");
  const std::string program =
      Script("leaves", "sleep 600 &\necho $! > \"" + pidFile + "\"\nexit 0\n");
  const RunOutcome outcome = runner.ShellAndWait({program, {}}, kLimit);
  ASSERT_TRUE(outcome.ok()) << outcome.failure->Text();
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(GoneSoon(pidFile));
}

TEST_F(ShellAndWaitTest, AStoppedProgramGetsSigtermAndThenSigkill) {
  // One that cleans up on SIGTERM (as ImageMagick removes its pixel cache) gets to do so; one
  // that ignores it is killed once the grace has passed.
  const std::string cleaned = Path("cleaned");
  // The first script sleeps in the background because a trapped signal interrupts wait at once,
  // whereas a foreground sleep would delay the trap. In the second, the ignored SIGTERM is
  // inherited by each short sleep, so only SIGKILL ends the loop.
  const struct {
    const char* name;
    std::string body;
    bool cleans;
  } cases[] = {
      {"cleans up", "trap 'echo yes > \"" + cleaned + "\"; exit 0' TERM\nsleep 600 &\nwait\n",
       true},
      {"ignores SIGTERM", "trap '' TERM\nwhile :; do sleep 0.05; done\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker left by the first case would otherwise make the second look as if it had cleaned
    // up.
    std::filesystem::remove(cleaned);
    const auto started = std::chrono::steady_clock::now();
    const RunOutcome outcome = runner.ShellAndWait({Script("stopped", c.body), {}}, 1s);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(FailureText(outcome), "timed out after 1 s");
    EXPECT_EQ(std::filesystem::exists(cleaned), c.cleans);
    if (c.cleans) {
      // The trap ends in exit 0, a normal exit, so the run counts as timed out but not as crashed.
      EXPECT_FALSE(outcome.crashed);
    } else {
      EXPECT_TRUE(outcome.crashed);
      // One second of limit plus the whole grace must pass before SIGKILL may come.
      EXPECT_GE(took, 1s + kStopGrace);
    }
  }
}

TEST_F(ShellAndWaitTest, TheWatchStopsTheProgramWithItsReason) {
  const std::string grown = Path("grown");
  const std::string program =
      Script("grows", "while :; do echo more >> \"" + grown + "\"; sleep 0.01; done\n");
  Command command{program, {}};
  command.watch = [&grown]() -> std::string {
    std::error_code error;
    // On an error, such as the file not existing yet, file_size returns the largest possible
    // value, which is also above 100; hence the second check. Each pass of the script adds 5
    // bytes, so the reason is first given at 105.
    return std::filesystem::file_size(grown, error) > 100 && !error ? "grew past 100 bytes" : "";
  };
  const RunOutcome outcome = runner.ShellAndWait(command, kLimit);
  EXPECT_EQ(FailureText(outcome), "grew past 100 bytes");
}

// The script asks for 1,000,000 bytes and the file must stop at exactly 4096. Hitting the limit is
// no failure of the run itself, and the exit code is left unchecked.
TEST_F(ShellAndWaitTest, AFileCannotGrowPastTheFileSizeLimit) {
  const std::string big = Path("big");
  Command command{Script("writes", "head -c 1000000 /dev/zero > \"" + big + "\"\n"), {}};
  command.maxFileBytes = 4096;
  const RunOutcome outcome = runner.ShellAndWait(command, kLimit);
  ASSERT_TRUE(outcome.ok()) << outcome.failure->Text();
  EXPECT_EQ(std::filesystem::file_size(big), 4096U);
}

}  // namespace
}  // namespace lumaret

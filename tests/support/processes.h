// Waits on processes the code under test started, by polling with a bound: the machine may be
// loaded, so a single look could come too early.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

namespace lumaret::support {

// Generous: a test waits for an event, not for the time itself.
inline constexpr std::chrono::milliseconds kProcessPatience{20000};

// The process number a script wrote into path (as "echo $! > path" does), once it is there.
std::optional<pid_t> WaitForPidFile(const std::filesystem::path& path,
                                    std::chrono::milliseconds timeout = kProcessPatience);
// Success once the process is gone or a zombie (killed, its parent not yet reaping it).
::testing::AssertionResult WaitUntilGone(pid_t pid,
                                         std::chrono::milliseconds timeout = kProcessPatience);
// Success once the process has left the process table: ended and reaped, not even a zombie.
::testing::AssertionResult WaitUntilReaped(pid_t pid,
                                           std::chrono::milliseconds timeout = kProcessPatience);
// Success once no process of the group is left (zombies count as gone).
::testing::AssertionResult WaitUntilGroupGone(pid_t group,
                                              std::chrono::milliseconds timeout = kProcessPatience);

}  // namespace lumaret::support

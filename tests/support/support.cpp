/*
 * Backs the test helpers: whole-file access, temporary folders, fixture lookup, splitting an
 * answer into frames, and waiting for processes to end. File reads go through ReadFileIfAny, and
 * its callers decide what a missing file means: empty text, nothing, or a failed test. The process
 * waits share PollUntil, which repeats a check until it holds or the time is up. What they check
 * comes mainly from the stat files under /proc, so they depend on Linux.
 */
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sstream>
#include <thread>

#include "support/data.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/processes.h"

namespace lumaret::support {

std::optional<std::string> ReadFileIfAny(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFile(const std::filesystem::path& path) {
  // An unreadable file and an empty one look the same here; callers that must tell them apart use
  // ReadFileIfAny.
  return ReadFileIfAny(path).value_or(std::string());
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // After a failed open the stream stays in its failed state through the write, so the result
  // below reports that case as well.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string WriteScript(const std::filesystem::path& path, std::string_view text) {
  // The stream is closed when this returns, which matters because Linux refuses to execute a file
  // that is still open for writing.
  WriteFile(path, text);
  ::chmod(path.c_str(), 0755);
  return path.string();
}

TempFolder::TempFolder(std::string_view stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real name only after
  // success. On failure m_path stays empty, which is what Valid tests.
  if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  // EXPECT, not ASSERT: the latter returns from the function on failure, which a constructor does
  // not allow.
  EXPECT_TRUE(Valid()) << "cannot make a temporary folder like " << pattern;
}

TempFolder::~TempFolder() {
  if (!Valid()) return;
  // The overloads that take an error code are used so that a failed cleanup does not throw out of
  // the destructor.
  std::error_code ignored;
  // A test may have taken the owner's rights away to provoke a fault; they are needed to clean up.
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(m_path, ignored);
}

bool TempFolder::Write(std::string_view name, std::string_view bytes) const {
  return WriteFile(Path(name), bytes);
}

std::optional<std::string> TempFolder::Read(std::string_view name) const {
  return ReadFileIfAny(Path(name));
}

std::filesystem::path DataPath(std::string_view name) {
  return std::filesystem::path(LUMARET_SOURCE_DIR) / "tests" / "data" / name;
}

std::string ReadData(std::string_view name) {
  const std::optional<std::string> bytes = ReadFileIfAny(DataPath(name));
  // A missing file fails the test but does not end it; the caller goes on with empty text.
  EXPECT_TRUE(bytes) << "missing test file " << DataPath(name);
  return bytes.value_or(std::string());
}

std::filesystem::path CorpusFolder() {
  const char* chosen = std::getenv("LUMARET_CORPUS_DIR");
  // A variable that is set but empty counts as unset and falls back to the configured folder.
  return (chosen != nullptr && *chosen != '\0') ? chosen : LUMARET_CORPUS_DIR;
}

// Looks for the html subfolder, so a corpus folder without it counts as absent.
bool HaveCorpus() { return std::filesystem::is_directory(CorpusFolder() / "html"); }

std::string NoCorpusNote() {
  return "no corpus at " + CorpusFolder().string() +
         ": set LUMARET_CORPUS_DIR to the corpus folder to run this test";
}

Frame ParseHeader(std::string_view header) {
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended and spoiling the
  // OR; the unsigned 32-bit result lets the top byte be shifted by 24.
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i]));
  };
  Frame frame;
  // Big-endian and signed: bytes 01 02 give 258, FF FF give -1.
  frame.type = static_cast<std::int16_t>(byte(0) << 8 | byte(1));
  frame.addInfo = static_cast<std::int16_t>(byte(2) << 8 | byte(3));
  frame.length = static_cast<std::int32_t>(byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7));
  return frame;
}

// For a header with length 3, three payload bytes and the end byte, 12 bytes in all, the loop
// takes one frame of 11 and leaves the end byte, so ended is true. Had the length said 10, the
// loop would stop at once and rest would hold all 12 bytes, header included.
ParsedAnswer ParseFrames(std::string_view bytes) {
  ParsedAnswer answer;
  // Every header starts with a zero byte, so an end byte at a frame boundary is unambiguous.
  while (bytes.size() >= 8 && bytes[0] != 4) {
    Frame frame = ParseHeader(bytes);
    // The sign is checked before the cast, which would turn a negative length into a huge one. The
    // subtraction cannot wrap, since the loop guarantees at least 8 bytes.
    if (frame.length < 0 || bytes.size() - 8 < static_cast<std::size_t>(frame.length)) break;
    frame.payload = std::string(bytes.substr(8, static_cast<std::size_t>(frame.length)));
    bytes.remove_prefix(8 + static_cast<std::size_t>(frame.length));
    answer.frames.push_back(std::move(frame));
  }
  // The end byte must be the very last one; if anything follows it, ended stays false and rest
  // shows both.
  answer.ended = bytes.size() == 1 && bytes[0] == 4;
  answer.rest = std::string(bytes);
  return answer;
}

std::string DataOf(const std::vector<Frame>& frames) {
  std::string data;
  for (const Frame& frame : frames)
    if (frame.type == 2) data += frame.payload;
  return data;
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPoll{20};

// State and process group from /proc/<pid>/stat; nothing when the process is gone.
struct ProcessState {
  char state = '?';
  pid_t group = 0;
};

std::optional<ProcessState> ReadState(const std::filesystem::path& proc) {
  const std::string stat = ReadFile(proc / "stat");
  // The program name stands in parentheses and may itself hold blanks or a ')', so the fields are
  // counted from the last one. "42 (a) b) S 1 42" gives state S, parent 1, group 42. For a process
  // that is gone the text is empty and no parenthesis is found.
  const std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(paren + 1));
  ProcessState state;
  pid_t parent = 0;
  // The parent is read only to get past it to the group.
  fields >> state.state >> parent >> state.group;
  return state;
}

// The check comes before the deadline test, so even a zero timeout gets one look. A wait can
// overrun its timeout by about one poll interval plus the time the last check takes.
template <typename Done>
bool PollUntil(std::chrono::milliseconds timeout, Done done) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

}  // namespace

std::optional<pid_t> WaitForPidFile(const std::filesystem::path& path,
                                    std::chrono::milliseconds timeout) {
  pid_t pid = 0;
  // The shell creates the file before echo fills it, so an empty read is normal; it leaves pid at
  // 0 and polling goes on.
  PollUntil(timeout, [&] {
    std::istringstream(ReadFile(path)) >> pid;
    return pid > 0;
  });
  if (pid <= 0) return std::nullopt;
  return pid;
}

::testing::AssertionResult WaitUntilGone(pid_t pid, std::chrono::milliseconds timeout) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  // Kept outside the lambda for the failure message. A timeout means the last look still found the
  // process, so it holds a value there.
  std::optional<ProcessState> state;
  if (PollUntil(timeout, [&] {
        state = ReadState(proc);
        return !state || state->state == 'Z' || state->state == 'X';
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "process " << pid << " is still there, state " << state->state;
}

::testing::AssertionResult WaitUntilReaped(pid_t pid, std::chrono::milliseconds timeout) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::optional<ProcessState> state;
  // The assignment is intended: each look stores the state for the message, and the wait ends when
  // there is none. A zombie still has a stat entry and so keeps it going.
  if (PollUntil(timeout, [&] { return !(state = ReadState(proc)); }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "process " << pid << " is still in the process table, "
                                       << "state " << state->state;
}

::testing::AssertionResult WaitUntilGroupGone(pid_t group, std::chrono::milliseconds timeout) {
  pid_t left = 0;
  // The signal 0 probe still finds zombies, so it can only settle the case of an empty group.
  // Otherwise every process is examined, and one live member is enough to poll again.
  const bool gone = PollUntil(timeout, [&] {
    // Quick when the group has no member at all, zombies included.
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    left = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      // Only the all-digit names under /proc are processes.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // A process may end between the listing and this read; it then has no state and counts as
      // gone.
      const std::optional<ProcessState> state = ReadState(entry.path());
      if (state && state->group == group && state->state != 'Z' && state->state != 'X') {
        left = static_cast<pid_t>(std::stol(name));
        return false;
      }
    }
    return true;
  });
  if (gone) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "process " << left << " of group " << group << " is still there";
}

}  // namespace lumaret::support

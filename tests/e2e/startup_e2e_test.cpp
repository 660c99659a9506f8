// The real binary's start and end: banner, start-up failures with their statuses, signals.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/proxy_harness.h"

namespace lumaret::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kBanner1[] = "Lumaret beta 2 by the Lumaret developers";
constexpr char kBanner2[] = "Released on 22 December 2026";
constexpr char kBanner3[] = "https://lumaret.invalid/";
// How long a test looks for bytes that must not come.
constexpr milliseconds kQuietWindow{1000};

TEST(StartupE2e, BannerAndTheLineAreTheWholeLogUntilTheFirstRequestAndExitEndsWithZero) {
  ProxyOptions options;
  options.settingsText = "[link]\nbaud=19200\n";
  ProxyHarness proxy(options);
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("LINE: ")) << proxy.Stderr();
  proxy.WriteToProxy("exit\r");
  EXPECT_EQ(proxy.WaitForExit(), 0) << proxy.Stderr();
  EXPECT_THAT(proxy.LogLines(),
              ElementsAre(kBanner1, kBanner2, kBanner3,
                          "LINE: " + proxy.SlavePath() + " at 19200 8N1", "", "RECEIVED: exit"));
  EXPECT_THAT(proxy.ReadAvailable(milliseconds(200)), IsEmpty());  // no status frame for exit
}

TEST(StartupE2e, InvalidProtocolEndsWithStatusTwoAndLeavesThePortAlone) {
  for (const char* protocol : {"1.10", "1.9 ", " 1.1"}) {
    SCOPED_TRACE(protocol);
    ProxyOptions options;
    options.protocol = protocol;
    ProxyHarness proxy(options);
    ASSERT_TRUE(proxy.Start()) << proxy.StartError();
    proxy.WriteToProxy("GET URL http://127.0.0.1:9/\r\x04\r");
    EXPECT_EQ(proxy.WaitForExit(), 2);
    // The box's text, then what was read and what is allowed, the value quoted so a blank shows.
    EXPECT_EQ(proxy.Stderr(), "Invalid protocol chosen! Check your ConfigB2.ini file.\nline 5 of " +
                                  proxy.ConfigPath() + " reads \"" + protocol +
                                  "\"; the protocol must be \"1.1\" or \"1.9\"\n");
    EXPECT_THAT(proxy.Stdout(), IsEmpty());
    EXPECT_THAT(proxy.ReadAvailable(kQuietWindow), IsEmpty());
  }
}

TEST(StartupE2e, OtherStartupFailuresEndWithStatusOneNamingWhatFailed) {
  struct Case {
    const char* name;
    std::function<void(ProxyOptions&, const ProxyHarness&)> setUp;  // before Start
    std::string mention;  // "@" stands for the harness's temporary folder
  };
  const Case cases[] = {
      {"config missing", [](ProxyOptions& o, const ProxyHarness&) { o.writeConfig = false; },
       "@/ConfigB2.ini"},
      {"four lines",
       [](ProxyOptions& o, const ProxyHarness&) { o.configText = "1\r\nw\r\nc\r\nf\r\n"; },
       "4 lines"},
      {"work folder that cannot be made",
       [](ProxyOptions& o, const ProxyHarness& h) { o.workFolder = h.ConfigPath() + "/gone/"; },
       "Not a directory"},
      {"device is a regular file",
       [](ProxyOptions& o, const ProxyHarness& h) {
         o.passDevice = false;
         o.extraArguments = {"--device", h.ConfigPath()};
       },
       "regular file"},
      {"device missing",
       [](ProxyOptions& o, const ProxyHarness& h) {
         o.passDevice = false;
         o.extraArguments = {"--device", h.Folder() + "/ttyNone"};
       },
       "@/ttyNone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyHarness run;
    c.setUp(run.Options(), run);
    ASSERT_TRUE(run.Start()) << run.StartError();
    std::string mention = c.mention;
    if (mention[0] == '@') mention = run.Folder() + mention.substr(1);
    EXPECT_EQ(run.WaitForExit(), 1);
    EXPECT_THAT(run.Stderr(), HasSubstr(mention));
    EXPECT_THAT(run.ReadAvailable(milliseconds(200)), IsEmpty());
  }
}

TEST(StartupE2e, AMissingDeviceIsOneLineThatSaysHowToListThePorts) {
  ProxyHarness proxy;
  proxy.Options().passDevice = false;
  proxy.Options().extraArguments = {"--device", proxy.Folder() + "/ttyNone"};
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  EXPECT_EQ(proxy.WaitForExit(), 1);
  EXPECT_EQ(proxy.Stderr(), "Cannot start: cannot open serial port " + proxy.Folder() +
                                "/ttyNone: No such file or directory (lumaret --list-ports lists "
                                "this system's ports)\n");
}

TEST(StartupE2e, DeviceHeldByAnotherProxyIsAStartupFailure) {
  ProxyHarness first;
  ASSERT_TRUE(first.Start()) << first.StartError();
  ASSERT_TRUE(first.WaitForLogText(kBanner3)) << first.Stderr();
  ProxyHarness second;
  second.Options().passDevice = false;
  second.Options().extraArguments = {"--device", first.SlavePath()};
  ASSERT_TRUE(second.Start()) << second.StartError();
  EXPECT_EQ(second.WaitForExit(), 1);
  EXPECT_THAT(second.Stderr(), HasSubstr(first.SlavePath()));
  EXPECT_TRUE(first.Running());
}

// The numbers the next count pseudo-terminals get (the system gives the lowest free ones).
std::vector<int> NextPtyNumbers(int count) {
  std::vector<int> masters;
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) break;
    masters.push_back(master);
    const char* name = ::ptsname(master);
    if (name != nullptr && std::string(name).starts_with("/dev/pts/"))
      numbers.push_back(std::stoi(std::string(name).substr(9)));
  }
  for (const int master : masters) ::close(master);
  return numbers;
}

// Runs in a child that has become user 65534: holds a lock on path until it is killed.
pid_t HoldLockAsNobody(const std::string& path) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
  for (;;) ::pause();
}

// The lock of a pseudo-terminal of the proxy's own lives in a folder of the user's alone: what
// another user plants in the system's lock folder, where it lived before, stops no proxy, and a
// folder of another user's where the lock would go is refused as a work folder would be.
TEST(StartupE2e, ALockPlantedByAnotherUserDoesNotStopAPtyProxy) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting files of user 65534 needs root";
  namespace fs = std::filesystem;
  const uid_t nobody = 65534;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;  // at the path, as user 65534
  };
  std::vector<pid_t> holders;
  int hits = 0;  // cases whose proxy got a number planted for
  const Case cases[] = {
      {"a link", [](const std::string& p) { fs::create_symlink("/etc/passwd", p); }},
      {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }},
      {"a file held locked",
       [&holders](const std::string& p) { holders.push_back(HoldLockAsNobody(p)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyHarness proxy;
    const std::string runtime = proxy.Folder() + "/runtime";
    ASSERT_TRUE(fs::create_directory(runtime));
    ::chmod(runtime.c_str(), 0700);
    proxy.Options().passDevice = false;
    proxy.Options().extraArguments = {"--device", "pty"};
    proxy.Options().shellBefore = "export XDG_RUNTIME_DIR='" + runtime + "'";
    // The harness takes one pseudo-terminal and the proxy the next; others may come between.
    const std::vector<int> numbers = NextPtyNumbers(3);
    ASSERT_FALSE(numbers.empty());
    std::vector<std::string> planted;
    for (const int number : numbers) {
      planted.push_back("/run/lock/lumaret.pts_" + std::to_string(number));
      fs::remove_all(planted.back());
      c.plant(planted.back());
      // A locked file's child may not have made it yet; it makes it as 65534 then.
      [[maybe_unused]] const int owned = ::lchown(planted.back().c_str(), nobody, nobody);
    }
    // The lock files of the children may take a moment.
    for (int i = 0; i < 100 && !fs::exists(planted.back()); ++i) ::usleep(10000);

    ASSERT_TRUE(proxy.Start()) << proxy.StartError();
    const std::optional<std::string> line = proxy.WaitForLogText("LINE: attach the handheld to ");
    for (const pid_t child : holders) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    holders.clear();
    for (const std::string& path : planted) fs::remove_all(path);
    ASSERT_TRUE(line) << proxy.Stderr();
    const std::string path = line->substr(line->rfind(' ') + 1);
    const std::string pts = path.substr(path.rfind('/') + 1);
    if (std::find(planted.begin(), planted.end(), "/run/lock/lumaret.pts_" + pts) !=
        planted.end()) {
      ++hits;
      EXPECT_TRUE(fs::is_regular_file(runtime + "/lumaret/lumaret.pts_" + pts));
    }
    EXPECT_TRUE(proxy.Running());
  }
  // Other programs may take the numbers first now and then, but not every time.
  EXPECT_GT(hits, 0);

  ProxyHarness refused;
  const std::string runtime = refused.Folder() + "/runtime";
  ASSERT_TRUE(fs::create_directories(runtime + "/lumaret"));
  ASSERT_EQ(::chown((runtime + "/lumaret").c_str(), nobody, nobody), 0);
  refused.Options().passDevice = false;
  refused.Options().extraArguments = {"--device", "pty"};
  refused.Options().shellBefore = "export XDG_RUNTIME_DIR='" + runtime + "'";
  ASSERT_TRUE(refused.Start()) << refused.StartError();
  EXPECT_EQ(refused.WaitForExit(), 1);
  EXPECT_THAT(refused.Stderr(), HasSubstr("the folder of the line's lock " + runtime +
                                          "/lumaret belongs to nobody: another user could plant "
                                          "a lock there"));
}

TEST(StartupE2e, SettingsWarningFollowsTheBannerAndTheProxyRuns) {
  ProxyOptions options;
  options.settingsText = "[limits]\nline_timeout=-3\n[link]\nspeed=1\n";
  ProxyHarness proxy(options);
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText("speed=")) << proxy.Stderr();
  const auto lines = proxy.LogLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], kBanner3);
  EXPECT_THAT(lines[3] + lines[4], HasSubstr("line_timeout="));
  EXPECT_TRUE(proxy.Running());
}

TEST(StopSignalsE2e, EachEndsWithStatusZeroAndALastLineThatNamesIt) {
  const std::pair<int, std::string> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [signo, name] : signals) {
    SCOPED_TRACE(name);
    ProxyHarness proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.StartError();
    ASSERT_TRUE(proxy.WaitUntilListening()) << proxy.Stderr();
    proxy.Signal(signo);
    EXPECT_EQ(proxy.WaitForExit(), 0);
    const std::vector<std::string> lines = proxy.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ENDING: signal " + name) << proxy.Stdout();
  }
}

TEST(StartupE2e, FarSideClosingEndsWithStatusOneAndAClearLine) {
  ProxyHarness proxy;
  ASSERT_TRUE(proxy.Start()) << proxy.StartError();
  ASSERT_TRUE(proxy.WaitForLogText(kBanner3)) << proxy.Stderr();
  proxy.CloseLine();
  EXPECT_EQ(proxy.WaitForExit(), 1);
  const std::string log = proxy.Stdout();
  EXPECT_THAT(log, HasSubstr("ERROR: "));
  EXPECT_THAT(log, HasSubstr("Lumaret stops"));
  EXPECT_THAT(log, HasSubstr(proxy.SlavePath()));
  EXPECT_THAT(proxy.Stderr(), HasSubstr(proxy.SlavePath()));
}

}  // namespace
}  // namespace lumaret::e2e

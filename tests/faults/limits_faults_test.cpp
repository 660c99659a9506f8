// Hostile servers, planted files, a shared work folder and a closed log, against the real proxy:
// the real wget against the local HTTP server, links and pipes planted in a real folder, a real
// second proxy, a real closed pipe.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"

namespace lumaret::faults {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// In kB, the unit PeakMemoryKb returns: 524288 kB is 512 MiB.
constexpr long kRequestMemoryKb = 512 * 1024;
// In bytes, 67108864: the tests compare the size of output.htm with this figure plus 2.
constexpr std::uintmax_t kProcessedCopy = 64 * 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's own memory would count in the figure
#else
// A sanitizer build still prints the peak but does not compare it with the bound.
constexpr bool kSanitized = false;
#endif

// The pids of the proxy's living children, as /proc lists them.
std::string ChildrenOf(pid_t pid) {
  // The kernel lists children per thread, and the main thread's id equals the process id, hence
  // the same number twice. The result is empty when there are no children, and also when the file
  // cannot be read.
  const std::string id = std::to_string(pid);
  return ReadFile("/proc/" + id + "/task/" + id + "/children");
}

TEST(Limits, AnEndlessBodyStopsTheDownloaderAndIsRefusedNamingTheLimit) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  // No max_body is set here, so the limit named in the refusal, 33554432 bytes or 32 MiB, is the
  // one that applies by default. The refusal arrives as an ordinary document after status 0, which
  // is why AnsweredWith can check it.
  const auto answer = run.ServePath("/endless");
  EXPECT_TRUE(AnsweredWith(answer,
                           "the page is larger than the limit of 33554432 bytes "
                           "([limits] max_body)"))
      << run.Proxy().Stdout();
  EXPECT_TRUE(run.LogHasError("larger than the limit of 33554432 bytes"));
  const fs::path work = run.Proxy().WorkFolder();
  EXPECT_FALSE(fs::exists(work / "temp.bin"));
  EXPECT_FALSE(fs::exists(work / "temp2.bin"));
  // The body never ends by itself, so a downloader left running would still be listed here.
  EXPECT_EQ(ChildrenOf(run.Proxy().Pid()), "");
  // The figure is a high-water mark for the whole life of the process, so reading it after the
  // request still shows the peak reached during it.
  const long peak = PeakMemoryKb(run.Proxy().Pid());
  std::cout << "peak memory after an endless body: " << peak / 1024 << " MB\n";
  if (!kSanitized) {
    EXPECT_LT(peak, kRequestMemoryKb);
  }
  EXPECT_TRUE(run.ServesThePage());
}

TEST(Limits, A200MegabyteMarkupPageIsRenderedWithinItsBound) {
  // Each 3-byte "]" line would become a 29-byte tag: 1.9 GB rendered, were it all held.
  FaultRun run;
  // The bare key lands in [limits], the section SetLimits leaves open. 268435456 bytes (256 MiB)
  // lets the 200000000-byte page in, which the default of 32 MiB would refuse.
  run.Options().settingsText += "max_body=268435456\n";
  ASSERT_TRUE(run.Start());
  // Converting 200 MB takes seconds, half a minute in a sanitizer build: the answer may be late.
  run.Proxy().WriteToProxy(
      "GET URL " + run.Url("/repeat/200000000?text=%5D%0D%0A&type=text/x-qml") + "\r\x04\r");
  const auto answer = run.Proxy().ReadAnswer(seconds(180));
  // Once the proxy listens again the request is over, so output.htm is no longer being written
  // when its size is read.
  ASSERT_TRUE(run.WaitUntilListening());
  EXPECT_TRUE(AnsweredWith(answer, "<input type=\"submit\"></form><input type=\"submit\"></form>"))
      << run.Proxy().Stdout();
  // Two bounds apply: the handheld receives 10240 bytes, while output.htm in the work folder holds
  // up to 64 MiB and 2 bytes. The text expected above must therefore occur within the first 10240
  // bytes.
  EXPECT_EQ(DataOf(answer).size(), 10240U);
  EXPECT_TRUE(run.Proxy().WaitForLogText("SIZE BEFORE: 200000000"));
  EXPECT_EQ(fs::file_size(fs::path(run.Proxy().WorkFolder()) / "output.htm"), kProcessedCopy + 2);
  const long peak = PeakMemoryKb(run.Proxy().Pid());
  std::cout << "peak memory after a 200 MB markup page: " << peak / 1024 << " MB\n";
  if (!kSanitized) {
    EXPECT_LT(peak, kRequestMemoryKb);
  }
  EXPECT_TRUE(run.ServesThePage());
}

TEST(Limits, AReadingPageSpelledManyTimesLongerStaysWithinItsBound) {
  // Nearly 32 MiB of U+FDFA in UTF-16LE: each 2-byte character is spelled in some eighteen
  // letters, 300 MB were it all held.
  FaultRun run;
  // The settings text ends inside [limits], so this key needs its own section header.
  run.Options().settingsText += "[convert]\nreading=on\n";
  ASSERT_TRUE(run.Start());
  // 33554430 is 2 bytes below the default max_body, so the page is accepted, and it is even, so no
  // 2-byte character is split. That makes 16777215 characters, and at 18 letters each about 302
  // million bytes.
  run.Proxy().WriteToProxy("GET URL " +
                           run.Url("/repeat/33554430?text=%C3%BA%C3%BD"
                                   "&type=text/html%3B+charset%3Dutf-16le") +
                           "\r\x04\r");
  const auto answer = run.Proxy().ReadAnswer(seconds(180));
  ASSERT_TRUE(run.WaitUntilListening());
  EXPECT_EQ(DataOf(answer).size(), 10240U) << run.Proxy().Stdout();
  EXPECT_LE(fs::file_size(fs::path(run.Proxy().WorkFolder()) / "output.htm"), kProcessedCopy + 2);
  const long peak = PeakMemoryKb(run.Proxy().Pid());
  std::cout << "peak memory after a reading page spelled 9 times longer: " << peak / 1024
            << " MB\n";
  if (!kSanitized) {
    EXPECT_LT(peak, kRequestMemoryKb);
  }
  EXPECT_TRUE(run.ServesThePage());
}

TEST(Limits, APageCutShortIsServedWithANoteAndAWarning) {
  FaultRun run;
  // wget retries a broken connection by default. One try makes it give up with the first 300
  // bytes.
  run.Options().settingsText += "[fetch]\narguments=--tries=1\n";
  ASSERT_TRUE(run.Start());
  const auto answer = run.ServePath("/cut/5000/300");
  EXPECT_TRUE(AnsweredWith(answer, "cut short"));
  // The note has to be the very end of the document, after the part of the page that did arrive.
  EXPECT_THAT(DataOf(answer), ::testing::EndsWith("<p>[Incomplete page: 300 of 5000 bytes]"));
  // Exit code 4 comes from the real wget here, not from the script's last line, because the URL is
  // on 127.0.0.1.
  EXPECT_TRUE(run.Proxy().WaitForLogText(
      "WARNING: incomplete page (300 of 5000 bytes; downloader exit code 4)"))
      << run.Proxy().Stdout();
  EXPECT_TRUE(run.ServesThePage());
}

TEST(WorkFiles, PlantedLinksAndPipesAreNeitherFollowedNorWaitedOn) {
  const char* const kNames[] = {"temp.bin", "temp2.bin", "output.htm", "picture.pbm"};
  // A link tests whether the proxy writes through to the victim; a named pipe tests whether it
  // blocks, since opening one normally waits for the other end. A proxy that waited would not
  // deliver the answers below.
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "links" : "named pipes");
    FaultRun run;
    ASSERT_TRUE(run.Start());
    const fs::path work = run.Proxy().WorkFolder();
    // The names are planted after Start, when the work folder exists and the startup checks are
    // over. Each has its own victim, so a changed file tells which name was followed.
    for (const char* name : kNames) {
      const fs::path victim = fs::path(run.Folder()) / (std::string("victim-") + name);
      std::ofstream(victim) << "the operator's own file\n";
      if (link) {
        fs::create_symlink(victim, work / name);
      } else {
        ASSERT_EQ(::mkfifo((work / name).c_str(), 0600), 0);
      }
    }
    EXPECT_TRUE(AnsweredWith(run.ServePath(kPagePath), kPageText)) << run.Proxy().Stdout();
    // The page and the picture together must make the proxy write all four names, as each is
    // expected to be a regular file afterwards.
    EXPECT_TRUE(AnsweredWith(run.ServePath(kPicturePath), "P4\n32 32\n")) << run.Proxy().Stdout();
    for (const char* name : kNames) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ReadFile(run.Folder() + "/victim-" + name), "the operator's own file\n");
      // symlink_status looks at the entry itself. Plain status would follow a link that was still
      // in place and report the victim's type, a regular file.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / name)));
    }
  }
}

// Makes one level only, so parents must be made first. The default owner and group of -1 tell
// chown to leave them unchanged. A failed ASSERT leaves this helper, not the calling test.
void MakeFolder(const std::string& path, mode_t mode, uid_t owner = uid_t(-1),
                gid_t group = gid_t(-1)) {
  fs::create_directory(path);
  // create_directory is subject to the umask, which would typically turn 0777 into 0755; chmod
  // sets the exact mode the case needs.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
}

// The folder itself and everything on its path: the folders above it and the links it follows.
TEST(WorkFolder, OneOtherUsersCanWriteToOrSwingIsRefusedAtStartup) {
  // Each setUp returns its path with a trailing slash. The same string becomes the workFolder
  // option and is looked for in the error message.
  struct Case {
    const char* name;
    // Makes what the case needs below the run's folder and returns the work folder.
    std::function<std::string(const std::string&)> setUp;
    const char* why;  // empty: the proxy starts
  };
  // The usual id of the unprivileged user on Linux, used here both as a user and as a group.
  const uid_t nobody = 65534;
  std::vector<Case> cases = {
      {"world-writable",
       [](const std::string& f) {
         MakeFolder(f + "/shared", 0777);
         return f + "/shared/";
       },
       "writable by every user"},
      {"sticky and world-writable itself, as /tmp is",
       [](const std::string& f) {
         MakeFolder(f + "/tmp", 01777);
         return f + "/tmp/";
       },
       "writable by every user"},
      {"the system's temporary folder itself",
       [](const std::string&) { return std::string("/tmp/"); }, "writable by every user"},
      {"below a sticky world-writable folder, through our own link",
       [](const std::string& f) {
         // The sticky bit stops other users from renaming or removing our "work", so this parent
         // is accepted, though such a folder is refused as the work folder itself.
         MakeFolder(f + "/tmp", 01777);
         MakeFolder(f + "/tmp/work", 0700);
         // A relative target is resolved from the link's own folder, so "via" leads to the "tmp"
         // beside it.
         fs::create_directory_symlink("tmp", f + "/via");
         return f + "/via/work/";
       },
       ""},
      {"below a world-writable folder that is not sticky",
       [](const std::string& f) {
         // Without the sticky bit any user could rename "work" and put another folder in its
         // place, whatever the mode of "work" itself.
         MakeFolder(f + "/open", 0777);
         MakeFolder(f + "/open/work", 0700);
         return f + "/open/work/";
       },
       "/open on its path is writable by every user"},
  };
  // Only root can give a folder or a link away.
  if (::geteuid() == 0) {
    cases.push_back({"group-writable for another group",
                     [nobody](const std::string& f) {
                       MakeFolder(f + "/shared", 0770, uid_t(-1), nobody);
                       return f + "/shared/";
                     },
                     "by the group"});
    cases.push_back({"another user's",
                     [nobody](const std::string& f) {
                       MakeFolder(f + "/shared", 0755, nobody);
                       return f + "/shared/";
                     },
                     "belongs to"});
    cases.push_back({"a group-writable parent",
                     [nobody](const std::string& f) {
                       // Write permission on the parent is enough to replace "work", even though
                       // "work" is ours with mode 0700.
                       MakeFolder(f + "/parent", 0775, uid_t(-1), nobody);
                       MakeFolder(f + "/parent/work", 0700);
                       return f + "/parent/work/";
                     },
                     "/parent on its path is writable by the group"});
    cases.push_back({"another user's parent",
                     [nobody](const std::string& f) {
                       MakeFolder(f + "/parent", 0755, nobody);
                       MakeFolder(f + "/parent/work", 0700);
                       return f + "/parent/work/";
                     },
                     "/parent on its path belongs to"});
    // In a sticky folder the link's owner may replace it with one to a folder of their own.
    cases.push_back({"a link on its path that another user owns",
                     [nobody](const std::string& f) {
                       MakeFolder(f + "/tmp", 01777);
                       MakeFolder(f + "/real", 0700);
                       fs::create_directory_symlink(f + "/real", f + "/tmp/via");
                       // lchown changes the link itself; chown would follow it and give away
                       // "real" instead.
                       EXPECT_EQ(::lchown((f + "/tmp/via").c_str(), nobody, gid_t(-1)), 0);
                       return f + "/tmp/via/work/";
                     },
                     "/tmp/via on its path belongs to"});
    cases.push_back({"a link to a folder whose parent another user owns",
                     [nobody](const std::string& f) {
                       MakeFolder(f + "/theirs", 0755, nobody);
                       MakeFolder(f + "/theirs/work", 0700);
                       // The path as given shows only our own link. The foreign parent appears
                       // only when the link's target is walked as well.
                       fs::create_directory_symlink("theirs/work", f + "/via");
                       return f + "/via/";
                     },
                     "/theirs on its path belongs to"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultRun run;
    const std::string folder = c.setUp(run.Folder());
    // The path must be set before the proxy starts, as the folder is judged at startup.
    run.Options().workFolder = folder;
    if (std::string(c.why).empty()) {
      ASSERT_TRUE(run.Start()) << run.Proxy().Stderr();
      EXPECT_TRUE(run.ServesThePage());
      continue;
    }
    // The harness's Start is used because FaultRun::Start also waits for the banner, which would
    // fail for a proxy that refuses to run.
    ASSERT_TRUE(run.Proxy().Start()) << run.Proxy().StartError();
    EXPECT_EQ(run.Proxy().WaitForExit(), 1);
    EXPECT_THAT(run.Proxy().Stderr(), HasSubstr("Cannot start: work folder " + folder));
    EXPECT_THAT(run.Proxy().Stderr(), HasSubstr(c.why));
    EXPECT_THAT(run.Proxy().Stderr(), HasSubstr("could plant links"));
  }
}

TEST(WorkFolder, ASecondProxyOnItRefusesToStartNamingTheFirst) {
  FaultRun first;
  ASSERT_TRUE(first.Start());
  FaultRun second;
  // Only the work folder is shared; the second run keeps its own server, scripts and settings.
  second.Options().workFolder = first.Proxy().WorkFolder();
  ASSERT_TRUE(second.Proxy().Start()) << second.Proxy().StartError();
  EXPECT_EQ(second.Proxy().WaitForExit(), 1);
  EXPECT_THAT(second.Proxy().Stderr(), HasSubstr("is in use by another Lumaret (process " +
                                                 std::to_string(first.Proxy().Pid()) + ")"));
  // The refused start must leave the first proxy's work files usable.
  EXPECT_TRUE(first.ServesThePage());
}

TEST(ConsoleLog, AClosedLogIsReportedOnceAndServingGoesOn) {
  FaultRun run;
  ASSERT_TRUE(run.Start());
  // The log is closed only after Start, which needs to read the banner from the proxy.
  run.Proxy().CloseStdout();
  // Two requests give the proxy several chances to report the closed log again. ServesThePage is
  // not used, since it also judges the log.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(AnsweredWith(run.ServePath(kPagePath), kPageText)) << run.Proxy().Stderr();
  }
  EXPECT_TRUE(run.Proxy().Running());
  const std::string err = run.Proxy().Stderr();
  const std::string line = "the log can no longer be written (Broken pipe)";
  EXPECT_THAT(err, HasSubstr(line));
  // The first and the last occurrence coincide only when there is one. Both searches would also
  // agree on a text that is absent, so the check above has to come with this one.
  EXPECT_EQ(err.find(line), err.rfind(line)) << err;
}

}  // namespace
}  // namespace lumaret::faults

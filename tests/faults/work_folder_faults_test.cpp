// The work folder at start-up and between requests. Tests run as root in CI, where permission
// bits stop nothing, so the folder is made unusable by removing it, putting a regular file in
// its place or in the place of its parent, or putting a folder where a work file must go.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"

namespace lumaret::faults {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

void WriteRegularFile(const fs::path& path) { std::ofstream(path) << "not a folder\n"; }

TEST(WorkFolderAtStartup, UnusableFolderEndsWithStatusOneBeforeThePortOpens) {
  struct Case {
    const char* name;
    const char* folder;  // below the run's folder
    std::function<void(const fs::path&)> setUp;
  };
  std::vector<Case> cases = {
      {"a regular file", "plain/", [](const fs::path& f) { WriteRegularFile(f / "plain"); }},
      {"parent is a regular file", "plain/work/",
       [](const fs::path& f) { WriteRegularFile(f / "plain"); }},
  };
  // Permission bits stop only a user who is not root.
  if (::geteuid() != 0) {
    cases.push_back({"read-only", "locked/", [](const fs::path& f) {
                       fs::create_directory(f / "locked");
                       fs::permissions(f / "locked", fs::perms::owner_read | fs::perms::owner_exec);
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultRun run;
    c.setUp(run.Folder());
    run.Options().workFolder = run.Folder() + "/" + c.folder;
    ASSERT_TRUE(run.Proxy().Start()) << run.Proxy().StartError();
    EXPECT_EQ(run.Proxy().WaitForExit(), 1);
    EXPECT_THAT(run.Proxy().Stderr(), HasSubstr("Cannot start: work folder " + run.Folder()));
    EXPECT_THAT(run.Proxy().Stdout(), IsEmpty());
    EXPECT_THAT(run.Proxy().ReadAvailable(milliseconds(200)), IsEmpty());
  }
}

struct BreakCase {
  const char* name;
  const char* path;   // what is asked for
  const char* error;  // in the "ERROR: " line
  // Both get the work folder and the run's folder.
  std::function<void(const fs::path&, const fs::path&)> breakIt, repair;
};

const BreakCase kBreakCases[] = {
    {"FolderRemoved", kPagePath, "work/temp.bin",
     [](const fs::path& work, const fs::path&) { fs::remove_all(work); },
     [](const fs::path& work, const fs::path&) { fs::create_directories(work); }},
    {"ParentReplacedByAFile", kPagePath, "cannot delete the old response file",
     [](const fs::path&, const fs::path& folder) {
       fs::remove_all(folder / "parent");
       WriteRegularFile(folder / "parent");
     },
     [](const fs::path& work, const fs::path& folder) {
       fs::remove(folder / "parent");
       fs::create_directories(work);
     }},
    {"ResponseFileIsAFolder", kPagePath, "cannot delete the old response file",
     [](const fs::path& work, const fs::path&) {
       fs::remove(work / "temp.bin");
       fs::create_directories(work / "temp.bin/x");
     },
     [](const fs::path& work, const fs::path&) { fs::remove_all(work / "temp.bin"); }},
    {"BodyFileIsAFolder", kPagePath, "cannot delete the old body file",
     [](const fs::path& work, const fs::path&) {
       fs::remove(work / "temp2.bin");
       fs::create_directories(work / "temp2.bin");
     },
     [](const fs::path& work, const fs::path&) { fs::remove_all(work / "temp2.bin"); }},
    {"PageCopyIsAFolder", kPagePath, "output.htm",
     [](const fs::path& work, const fs::path&) {
       fs::remove(work / "output.htm");
       fs::create_directories(work / "output.htm");
     },
     [](const fs::path& work, const fs::path&) { fs::remove_all(work / "output.htm"); }},
    {"PictureFileIsAFolder", kPicturePath, "cannot delete the old",
     [](const fs::path& work, const fs::path&) {
       fs::remove(work / "picture.pbm");
       fs::create_directories(work / "picture.pbm/x");
     },
     [](const fs::path& work, const fs::path&) { fs::remove_all(work / "picture.pbm"); }},
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class WorkFolderBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(WorkFolderBreaks, BetweenRequestsFailsThatRequestUntilRepaired) {
  const BreakCase& c = GetParam();
  FaultRun run;
  const fs::path folder = run.Folder();
  const fs::path work = folder / "parent" / "work";
  fs::create_directories(work);
  run.Options().workFolder = work.string() + "/";
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(AnsweredWith(run.ServePath(c.path), "")) << run.Proxy().Stdout();

  c.breakIt(work, folder);
  EXPECT_TRUE(AnsweredWith(run.ServePath(c.path), kFailurePageText)) << run.Proxy().Stdout();
  EXPECT_TRUE(run.LogHasError(c.error));
  EXPECT_TRUE(run.Proxy().Running());

  c.repair(work, folder);
  EXPECT_TRUE(AnsweredWith(run.ServePath(c.path), c.path == kPagePath ? kPageText : "P4\n32 32\n"))
      << run.Proxy().Stdout();
}

INSTANTIATE_TEST_SUITE_P(Faults, WorkFolderBreaks, ::testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumaret::faults

// Work files against what may be planted under their names in a real folder: a symbolic link to
// a file of the operator's, and a named pipe that nobody writes to.
#include "common/file_io.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace lumaret {
namespace {

namespace fs = std::filesystem;

TEST(WorkFileIo, APlantedLinkOrPipeIsNeverFollowedAndNeverBlocks) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "pipe");
    support::TempFolder folder;
    const fs::path victim = folder.Path("victim");
    ASSERT_TRUE(support::WriteFile(victim, "the operator's own file"));
    const std::string name = folder.Path("output.htm").string();
    if (link) {
      fs::create_symlink(victim, name);
    } else {
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    }

    const Result<std::string> read = ReadWorkFile(name, 1024);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find(link ? "symbolic link" : "not a regular file"), std::string::npos)
        << read.error();

    const Status written = WriteWorkFile(name, {"page", "\r\n"});
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
    EXPECT_EQ(support::ReadFile(name), "page\r\n");
    EXPECT_EQ(support::ReadFile(victim), "the operator's own file");
    EXPECT_EQ(WorkFileSize(name), 6U);
  }
}

TEST(WorkFileIo, EveryFailureGivesTheSystemsReason) {
  support::TempFolder folder;
  const std::string inTheWay = folder.Path("temp2.bin").string();
  fs::create_directories(inTheWay + "/x");
  EXPECT_EQ(WriteWorkFile(inTheWay, {"body"}).error(), std::strerror(EISDIR));
  EXPECT_EQ(RemoveWorkFile(inTheWay).error(), std::strerror(EISDIR));
  EXPECT_TRUE(RemoveWorkFile(folder.Path("never there").string()).ok());
  EXPECT_EQ(ReadWorkFile(folder.Path("never there").string(), 10).error(), std::strerror(ENOENT));
  ASSERT_TRUE(support::WriteFile(folder.Path("big"), std::string(100, 'x')));
  EXPECT_EQ(ReadWorkFile(folder.Path("big").string(), 99).error(),
            "it holds 100 bytes, more than 99");
  EXPECT_EQ(ReadWorkFile(folder.Path("big").string(), 100).value(), std::string(100, 'x'));

  // A disk that fills up, as a file size limit makes one: the write fails with the reason.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const rlimit small{1000, saved.rlim_max};
  ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status full =
      WriteWorkFile(folder.Path("temp2.bin.full").string(), {std::string(5000, 'x')});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(full.error(), std::strerror(EFBIG));
}

}  // namespace
}  // namespace lumaret

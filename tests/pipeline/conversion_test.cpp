#include "pipeline/conversion.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/fake_runner.h"
#include "support/files.h"

namespace lumaret {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer reserves far more address space than it uses
#else
constexpr bool kSanitized = false;
#endif

// The process's address space in bytes, from /proc.
std::size_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

TEST(ConvertByTypeTest, AConversionOutOfMemoryFailsInsteadOfEndingTheProcess) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit does not work under the sanitizer";
  const support::TempFolder folder("lumaret-conversion");
  ASSERT_TRUE(folder.Valid());
  // A child, its address space capped a little above what it uses, reads a page whose spelling
  // needs far more.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string page;
    page.reserve(std::size_t{24} << 20);
    while (page.size() < (std::size_t{24} << 20)) page += "\xEF\xB7\xBA";
    Document doc(std::move(page));
    SilentAnnouncer announcer;
    support::FakeRunner runner;
    const rlimit cap{AddressSpace() + (std::size_t{48} << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
    const Status converted =
        ConvertByType(doc, announcer, runner, "text/html", "http://host/", {"", folder.Prefix()},
                      {true, HandheldCharset::kWindows1250}, "utf-8");
    _exit(!converted.ok() && converted.error() == kOutOfMemoryReason && doc.Doc().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lumaret

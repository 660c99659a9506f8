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

TEST(CutWithNoteTest, ALongPageEndsWithTheNoteSeenWholeAfterASoundCut) {
  const std::string note = CutPageNote();
  EXPECT_EQ(note,
            "<p>[The page is cut here at 10240 characters: continuation=on sends all of it "
            "in parts]");
  const std::string tail = "<p>[Incomplete page: 300 of 5000 bytes]";
  const std::size_t room = kMaxTextDocument - note.size();
  // The cut falls 6 characters after the filler, inside what follows it.
  const std::string filler(room - 6, 'x');
  const std::string more(200, 'z');
  struct Case {
    const char* name;
    std::string page;
    std::string tail;
    std::string expected;
  };
  const Case cases[] = {
      {"a page that fits keeps every character", std::string(kMaxTextDocument, 'y'), "",
       std::string(kMaxTextDocument, 'y')},
      {"a page that fits with the tail gets the tail alone", "<p>short", tail, "<p>short" + tail},
      {"one character too many", std::string(kMaxTextDocument + 1, 'y'), "",
       std::string(room, 'y') + note},
      {"the tail comes before the note", std::string(kMaxTextDocument, 'y'), tail,
       std::string(room - tail.size(), 'y') + tail + note},
      {"a tag the cut would split goes", filler + "<a href=\"/next\">more</a>" + more, "",
       filler + note},
      {"a closing tag the cut would split goes", filler + "abc</b>" + more, "",
       filler + "abc" + note},
      {"a reference the cut would split goes", filler + "ab&amp;" + more, "", filler + "ab" + note},
      {"a lone < before a blank is no tag", filler + "a < b c" + more, "",
       filler + "a < b " + note},
      {"a finished reference stays", filler + "&lt;xx" + more, "", filler + "&lt;xx" + note},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string page = c.page;
    CutWithNote(page, c.tail);
    EXPECT_TRUE(page == c.expected)
        << "ends: " << page.substr(page.size() - std::min<std::size_t>(page.size(), 160));
    EXPECT_LE(page.size(), kMaxTextDocument);
  }
}

}  // namespace
}  // namespace lumaret

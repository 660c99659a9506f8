// An image converter that is missing, hangs, fails or writes a wrong picture: the handheld gets
// a failure page (or, for two pictures in one file, the first picture alone), the log names the
// reason, and the next picture is served by the real ImageMagick.
#include <filesystem>
#include <fstream>
#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "faults/fault_run.h"
#include "link/frame.h"

namespace lumaret::faults {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// What ImageMagick makes of the 32 x 32 picture: the P4 header and 32 rows of 4 bytes.
constexpr char kPictureHeader[] = "P4\n32 32\n";
constexpr std::size_t kPictureBytes = 9 + 32 * 4;

::testing::AssertionResult IsThePicture(const ProxyHarness::Answer& answer) {
  if (::testing::AssertionResult ended = AnsweredWith(answer, kPictureHeader); !ended) return ended;
  const std::string data = DataOf(answer);
  if (data.size() != kPictureBytes || data.find(kPictureHeader) != 0)
    return ::testing::AssertionFailure() << "a document of " << data.size() << " bytes";
  for (const Frame& frame : answer.frames) {
    if (frame.type != kContentFrame) continue;
    if (frame.payload == std::string("\0\x20\0\x20image/gif", 13))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "content block " << frame.payload;
  }
  return ::testing::AssertionFailure() << "no content frame";
}

struct ConverterCase {
  const char* name;
  const char* fault;  // shell run on the converter's first call; $out is picture.pbm
  const char* error;  // in the "ERROR: " line; empty: the picture is served
};

const ConverterCase kConverterCases[] = {
    {"Hangs", "exec sleep 600", "the image converter failed: timed out after 2 s"},
    {"ExitsOneWithoutOutput", "exit 1", "the image converter wrote no picture (exit code 1"},
    {"WritesATruncatedPicture", "printf 'P4\\n32 32\\n\\377\\377\\377' > \"$out\"; exit 0",
     "picture.pbm holds 3 of its 128 row bytes"},
    {"WritesA4000By4000Picture",
     "{ printf 'P4\\n4000 4000\\n'; head -c 2000000 /dev/zero; } > \"$out\"; exit 0",
     "picture.pbm has the size \"4000 4000\""},
    {"WritesTwoPicturesBackToBack",
     "/usr/bin/convert \"$@\" && cat \"$out\" \"$out\" > \"$out.two\" && mv \"$out.two\" \"$out\";"
     " exit 0",
     ""},
};

void PrintTo(const ConverterCase& c, std::ostream* out) { *out << c.name; }

class ConverterFault : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(ConverterFault, AnswersLogsAndServesTheNextPicture) {
  const ConverterCase& c = GetParam();
  FaultRun run;
  run.SetLimits({.converter = seconds(2)});
  run.Options().converter = run.Script("converter", run.ConverterBody(c.fault));
  ASSERT_TRUE(run.Start());

  const auto answer = run.ServePath(kPicturePath);
  if (*c.error) {
    EXPECT_TRUE(AnsweredWith(answer, kFailurePageText)) << run.Proxy().Stdout();
    EXPECT_TRUE(run.LogHasError(c.error));
  } else {
    EXPECT_TRUE(IsThePicture(answer)) << run.Proxy().Stdout();
  }
  EXPECT_TRUE(IsThePicture(run.ServePath(kPicturePath))) << run.Proxy().Stdout();
}

INSTANTIATE_TEST_SUITE_P(Faults, ConverterFault, ::testing::ValuesIn(kConverterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConverterProgram, MissingFailsUntilItIsThere) {
  FaultRun run;
  const std::string path = run.Folder() + "/absent-converter";
  run.Options().converter = path;
  ASSERT_TRUE(run.Start());

  EXPECT_TRUE(AnsweredWith(run.ServePath(kPicturePath), kFailurePageText));
  EXPECT_TRUE(run.LogHasError("could not start " + path));

  run.Script("absent-converter", "exec /usr/bin/convert \"$@\"\n");
  EXPECT_TRUE(IsThePicture(run.ServePath(kPicturePath))) << run.Proxy().Stdout();
}

// ImageMagick keeps a large picture's pixel cache on disk in "magick-*" files; a converter killed
// with the proxy leaves them behind. They belong in the work folder, within a disk limit, and
// the next start removes them (a link of that name as a link, never what it points to).
TEST(ConverterProgram, TemporaryFilesGoIntoTheWorkFolderAndLeftoversGoAtTheNextStart) {
  namespace fs = std::filesystem;
  FaultRun run;
  const std::string work = run.Folder() + "/w/";
  fs::create_directory(work);
  fs::permissions(work, fs::perms::owner_all);
  const std::string victim = run.Folder() + "/victim";
  std::ofstream(victim) << "the operator's own file\n";
  std::ofstream(work + "magick-AbCd1234") << std::string(4096, 'x');
  fs::create_symlink(victim, work + "magick-link");
  std::ofstream(work + "kept.txt") << "not ImageMagick's\n";
  // The downloader's input file, left by a proxy killed during a fetch, holds a password.
  std::ofstream(work + "url.txt") << "http://alice:s3cret@127.0.0.1:9/\n";
  run.Options().workFolder = work;
  // Limits that leave no room in memory send the pixel cache to disk; ImageMagick names each
  // cache file in its debug output.
  run.Options().converter = run.Script(
      "converter", "env | grep ^MAGICK_ > \"" + run.Folder() + "/env.rec\"\n" +
                       "MAGICK_MEMORY_LIMIT=1KiB MAGICK_MAP_LIMIT=1KiB MAGICK_AREA_LIMIT=1KiB "
                       "exec /usr/bin/convert -debug Cache \"$@\" 2> \"" +
                       run.Folder() + "/cache.log\"\n");
  ASSERT_TRUE(run.Start());

  EXPECT_FALSE(fs::exists(fs::symlink_status(work + "magick-AbCd1234")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work + "magick-link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work + "url.txt")));
  EXPECT_EQ(ReadFile(victim), "the operator's own file\n");
  EXPECT_TRUE(fs::exists(work + "kept.txt"));

  EXPECT_TRUE(IsThePicture(run.ServePath(kPicturePath))) << run.Proxy().Stdout();
  EXPECT_THAT(ReadFile(run.Folder() + "/cache.log"), HasSubstr("(" + work + "magick-"));
  EXPECT_THAT(ReadFile(run.Folder() + "/env.rec"),
              AllOf(HasSubstr("MAGICK_TEMPORARY_PATH=" + run.Folder() + "/w\n"),
                    HasSubstr("MAGICK_DISK_LIMIT=")));
  // ImageMagick removes its cache files when it ends normally.
  for (const auto& entry : fs::directory_iterator(work))
    EXPECT_FALSE(entry.path().filename().string().starts_with("magick-")) << entry.path();
}

}  // namespace
}  // namespace lumaret::faults

#include "convert/pages/picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "convert/pages/pages_test_support.h"

namespace lumaret {
namespace {

using pages_test::FakeConverter;
using pages_test::RecordingAnnouncer;
using pages_test::ScopedWorkFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string Rows(std::size_t count, char fill = '\x5a') { return std::string(count, fill); }

TEST(ReadPbm, Pictures) {
  struct Case {
    const char* name;
    std::string file;
    int width, height;
    std::string rows;
  };
  const Case cases[] = {
      {"plain", "P4\n16 16\n" + Rows(32), 16, 16, Rows(32)},
      {"partial last byte of a row", "P4\n9 3\n" + Rows(6), 9, 3, Rows(6)},
      {"largest", "P4\n240 240\n" + Rows(7200), 240, 240, Rows(7200)},
      {"smallest", "P4\n1 1\n\x80", 1, 1, "\x80"},
      {"comment lines skipped", "P4\n#File written by Adobe Photoshop\xa8 4.0\n# two\n8 2\nab", 8,
       2, "ab"},
      {"only the first image", "P4\n8 2\nabP4\n8 2\ncd", 8, 2, "ab"},
      {"rows may hold LF and P4", "P4\n8 3\n\nP4", 8, 3, "\nP4"},
      {"lenient numbers", "P4\n16.4 2e0\n" + Rows(4), 16, 2, Rows(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Picture> picture = ReadPbm(c.file);
    ASSERT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    EXPECT_EQ(picture->document,
              "P4\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n" + c.rows);
  }
}

TEST(ReadPbm, Refusals) {
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", "", "not a P4"},
      {"other format", "P5\n16 16\n255\n" + Rows(256), "not a P4"},
      {"GIF bytes", "GIF89a\x10\0\x10\0", "not a P4"},
      {"magic only", "P4\n", "no size line"},
      {"no line end after size", "P4\n16 16", "no size line"},
      {"comment never ends", "P4\n#comment", "inside a comment"},
      {"zero size", "P4\n0 0\n", "size \"0 0\""},
      {"one number", "P4\n16\n" + Rows(32), "size \"16\""},
      {"too wide", "P4\n241 1\n" + Rows(31), "size \"241 1\""},
      {"too high", "P4\n8 241\n" + Rows(241), "size \"8 241\""},
      {"beyond 16 bits", "P4\n99999 1\n" + Rows(12500), "size \"99999 1\""},
      {"negative", "P4\n-8 8\n" + Rows(8), "size \"-8 8\""},
      {"no number", "P4\nab cd\n", "size \"ab cd\""},
      {"rows cut short", "P4\n16 16\n" + Rows(31), "31 of its 32 row bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Picture> picture = ReadPbm(c.file);
    ASSERT_FALSE(picture.ok());
    EXPECT_THAT(picture.error(), HasSubstr(c.reason));
  }
}

class ConvertPictureTest : public ::testing::Test {
 protected:
  ConvertPictureTest() {
    m_settings.ConverterPath = "/opt/im/convert";
    m_settings.WorkFolder = m_work.Prefix();
    m_settings.timeout = std::chrono::milliseconds(4321);
  }

  Status Convert() { return ConvertPicture(m_doc, m_announcer, m_converter, m_settings); }

  // A failure leaves the body in place and tells the handheld nothing.
  void ExpectFailure(const Status& status, std::string_view reason) {
    ExpectPictureFailure(status, reason, m_doc, "body", m_announcer);
  }

  ScopedWorkFolder m_work;
  PictureSettings m_settings;
  FakeConverter m_converter;
  RecordingAnnouncer m_announcer;
  Document m_doc{"body"};
};

TEST_F(ConvertPictureTest, PictureBecomesTheDocument) {
  m_converter.action =
      FakeConverter::Writes("P4\n#note\n16 2\n" + Rows(4) + "P4\n16 2\n" + Rows(4));
  ASSERT_TRUE(Convert().ok());

  ASSERT_EQ(m_converter.calls.size(), 1u);
  EXPECT_EQ(m_converter.calls[0].program, "/opt/im/convert");
  EXPECT_THAT(m_converter.calls[0].arguments,
              ElementsAre(m_work.Prefix() + "temp2.bin[0]", "-resize", "240x240>", "-colors", "2",
                          m_work.Prefix() + "picture.pbm"));
  EXPECT_THAT(m_converter.limits, ElementsAre(std::chrono::milliseconds(4321)));
  EXPECT_THAT(m_announcer.events, ElementsAre("content 16 2 image/gif"))
      << "no status for a picture";
  EXPECT_EQ(m_doc.Doc(), "P4\n16 2\n" + Rows(4));
  EXPECT_FALSE(m_work.Read("output.htm")) << "a picture is not dumped";
}

TEST_F(ConvertPictureTest, ExitCodeIsNotExamined) {
  m_converter.action = FakeConverter::Writes("P4\n8 1\nz", 1);
  ASSERT_TRUE(Convert().ok());
  EXPECT_EQ(m_doc.Doc(), "P4\n8 1\nz");
}

TEST_F(ConvertPictureTest, StalePictureIsNeverSent) {
  m_work.Write("picture.pbm", "P4\n8 1\nz");
  bool staleSeen = true;
  m_converter.action = [&](const Command&) {
    staleSeen = m_work.Read("picture.pbm").has_value();
    RunOutcome ended;
    ended.exitCode = 1;
    ended.stderrTail = "convert: improper image header `temp2.bin'.\nconvert: no images defined.\n";
    return ended;
  };
  const Status status = Convert();
  EXPECT_FALSE(staleSeen) << "the old picture.pbm was still there when the converter ran";
  ExpectFailure(status,
                "wrote no picture (exit code 1: convert: improper image header `temp2.bin'.; "
                "convert: no images defined.)");
}

TEST_F(ConvertPictureTest, RunnerFailuresCarryTheirReason) {
  for (const char* reason :
       {"cannot start /opt/im/convert: No such file or directory", "timed out after 4 s"}) {
    SCOPED_TRACE(reason);
    m_converter.action = [&](const Command& command) {
      std::ofstream(command.arguments.back(), std::ios::binary) << "P4\n8 1\nz";
      RunOutcome outcome;
      outcome.failure = RunFailure::Watched(reason);
      return outcome;
    };
    ExpectFailure(Convert(), reason);
  }
}

TEST_F(ConvertPictureTest, UnusablePictureIsAFailure) {
  m_converter.action = FakeConverter::Writes("P4\n0 0\n", 1);
  ExpectFailure(Convert(), "size \"0 0\"");
}

}  // namespace
}  // namespace lumaret

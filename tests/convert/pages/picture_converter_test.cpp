// The picture branch with the real ImageMagick, run through the real process runner: on the
// pictures drawn for the tests (tests/data/pictures), and on the real pictures of the corpus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "convert/pages/pages_test_support.h"
#include "convert/pages/picture.h"
#include "process/shell_and_wait.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

using pages_test::RecordingAnnouncer;
using pages_test::ScopedWorkFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ImageMagick's own program; another "convert" may come first on PATH.
constexpr const char* kImageMagick = "/usr/bin/convert";

std::string Picture(std::string_view name) {
  return support::ReadData("pictures/" + std::string(name));
}

std::string CorpusPicture(std::string_view name) {
  return support::ReadFile(support::CorpusFolder() / "images" / name);
}

// The file as the handheld should get it: the "#" comment lines after "P4" taken out.
std::string WithoutComments(std::string file) {
  const std::size_t start = 3;
  std::size_t end = start;
  while (end < file.size() && file[end] == '#') end = file.find('\n', end) + 1;
  return file.erase(start, end - start);
}

class PictureConverterTest : public ::testing::Test {
 protected:
  PictureConverterTest() {
    m_settings.ConverterPath = kImageMagick;
    m_settings.WorkFolder = m_work.Prefix();
    m_settings.timeout = std::chrono::seconds(120);  // the slowest picture takes half a second
  }

  Status Convert(std::string_view body) {
    m_work.Write("temp2.bin", body);
    m_doc.Doc() = "body";
    m_announcer.events.clear();
    return ConvertPicture(m_doc, m_announcer, m_runner, m_settings);
  }

  void ExpectConverted(const std::string& body, int width, int height);
  void ExpectFailure(const Status& status, std::string_view reason) {
    ExpectPictureFailure(status, reason, m_doc, "body", m_announcer);
  }

  ScopedWorkFolder m_work;
  PictureSettings m_settings;
  StopToken m_stop;
  SystemProcessRunner m_runner{m_stop};
  RecordingAnnouncer m_announcer;
  Document m_doc;
};

struct SizeCase {
  const char* file;
  int width, height;
};

// Sizes as ImageMagick 6.9 shrinks them to fit 240 x 240.
constexpr SizeCase kPictures[] = {
    {"two-colour-32x32.png", 32, 32}, {"small-16x16.gif", 16, 16},
    {"wide-480x300.jpg", 240, 150},   {"tall-120x400.png", 72, 240},
    {"animated-40x30.gif", 40, 30},   {"alpha-64x48.png", 64, 48},
    {"grey16-32x32.png", 32, 32},
};

constexpr SizeCase kCorpus[] = {
    {"adwaita-16x16-folder.png", 16, 16},
    {"cpython-idle_16.gif", 16, 16},
    {"nodejs-scatter-plot-2100.png", 240, 240},
    {"pillow-app13-multiple.jpg", 240, 150},
    {"pillow-exif_typeerror.jpg", 240, 159},
    {"pillow-hopper.gif", 128, 128},
    {"pillow-hopper_gray.jpg", 128, 128},
    {"pillow-hopper_orientation_6.jpg", 128, 128},
    {"pillow-iss634.gif", 240, 240},
    {"pillow-pil_sample_cmyk.jpg", 100, 100},
    {"pillow-transparent.gif", 200, 150},
    {"pillow-truncated_jpeg.jpg", 100, 100},
    {"pillow-xmp_test.jpg", 240, 129},
    {"pngsuite-basn0g01.png", 32, 32},
    {"pngsuite-basn0g16.png", 32, 32},
    {"pngsuite-basn2c16.png", 32, 32},
    {"pngsuite-basn3p01.png", 32, 32},
    {"pngsuite-basn3p08.png", 32, 32},
    {"pngsuite-basn4a08.png", 32, 32},
    {"pngsuite-basn6a08.png", 32, 32},
    {"pngsuite-ftbrn2c08.png", 32, 32},
    {"pngsuite-ftbwn3p08.png", 32, 32},
    {"pngsuite-ibasn3p08.png", 32, 32},
    {"pyenv-install_local_python.gif", 240, 158},
    {"qt6-spinner-16x16.gif", 16, 16},
    {"skimage-camera.png", 240, 240},
    {"skimage-coffee.png", 240, 160},
    {"skimage-horse.png", 240, 197},
    {"skimage-hubble_deep_field.jpg", 240, 209},
    {"skimage-retina.jpg", 240, 240},
    {"skimage-rocket.jpg", 240, 160},
    {"skimage-text.png", 240, 92},
};

// The picture becomes its first image, announced with its size; the rows are the converter's
// own, and the file holds one image, so an animated picture was read for its first frame only.
void PictureConverterTest::ExpectConverted(const std::string& body, int width, int height) {
  const Status status = Convert(body);
  ASSERT_TRUE(status.ok()) << status.error();
  const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  EXPECT_THAT(m_announcer.events, ElementsAre("content " + std::to_string(width) + " " +
                                              std::to_string(height) + " image/gif"));
  EXPECT_TRUE(m_doc.Doc().starts_with(header));
  EXPECT_EQ(m_doc.Doc().size(),
            header.size() + static_cast<std::size_t>(height) * ((width + 7) / 8));
  EXPECT_EQ(m_doc.Doc(), WithoutComments(*m_work.Read("picture.pbm")));
}

TEST_F(PictureConverterTest, EachPictureBecomesItsFirstImageAnnouncedWithItsSize) {
  for (const SizeCase& c : kPictures) {
    SCOPED_TRACE(c.file);
    ExpectConverted(Picture(c.file), c.width, c.height);
  }
}

TEST_F(PictureConverterTest, CorpusPicturesBecomeTheirFirstImageAnnouncedWithTheirSize) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  for (const SizeCase& c : kCorpus) {
    SCOPED_TRACE(c.file);
    ExpectConverted(CorpusPicture(c.file), c.width, c.height);
  }
}

TEST_F(PictureConverterTest, BrokenCorpusPicturesFail) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  const std::pair<const char*, const char*> cases[] = {
      {"pillow-decompression_bomb.gif", "wrote no picture"},
      {"pillow-zero_width.gif", "wrote no picture"},
      {"skimage-truncated.jpg", "size \"0 0\""},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    ExpectFailure(Convert(CorpusPicture(file)), reason);
  }
}

TEST_F(PictureConverterTest, BrokenBodiesFail) {
  struct Case {
    const char* name;
    std::string body;
    const char* reason;
  };
  const Case cases[] = {
      {"not a picture", "<html><body>Not found</body></html>\n", "wrote no picture (exit code 1"},
      {"empty body", "", "wrote no picture"},
      {"huge frame claimed", Picture("huge-frame.gif"), "wrote no picture"},
      {"zero width", Picture("zero-width.gif"), "wrote no picture"},
      {"truncated JPEG gives 0 x 0", Picture("truncated.jpg"), "size \"0 0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(Convert(c.body), c.reason);
  }
}

TEST_F(PictureConverterTest, EarlierPictureIsNotSentAgain) {
  ASSERT_TRUE(Convert(Picture("small-16x16.gif")).ok());
  ASSERT_TRUE(m_work.Read("picture.pbm"));
  ExpectFailure(Convert("GIF89a, but no more"), "wrote no picture");
  EXPECT_FALSE(m_work.Read("picture.pbm"));
}

TEST_F(PictureConverterTest, MissingConverterFails) {
  m_settings.ConverterPath = m_work.Prefix() + "no-such-convert";
  ExpectFailure(Convert(Picture("small-16x16.gif")), "the image converter failed: ");
}

TEST_F(PictureConverterTest, HangingConverterIsStoppedAtItsLimit) {
  const std::string script = m_work.Prefix() + "hanging convert";
  m_work.Write("hanging convert", "#!/bin/sh\nexec sleep 600\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  m_settings.ConverterPath = script;
  m_settings.timeout = std::chrono::milliseconds(500);
  ExpectFailure(Convert(Picture("small-16x16.gif")), "the image converter failed: timed out");
}

}  // namespace
}  // namespace lumaret

// The picture branch with the real ImageMagick on the pictures of the corpus, run through the
// real process runner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "convert/pages_test_support.h"
#include "convert/picture.h"
#include "fetch/shell_and_wait.h"

namespace lumaret {
namespace {

using pages_test::RecordingAnnouncer;
using pages_test::ScopedWorkFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ImageMagick's own program; another "convert" may come first on PATH.
constexpr const char* kImageMagick = "/usr/bin/convert";

std::string CorpusPicture(std::string_view name) {
  const std::filesystem::path path = std::filesystem::path(LUMARET_CORPUS_DIR) / "images" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing corpus picture " << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    m_settings.WorkFolder = m_work.prefix();
    m_settings.timeout = std::chrono::seconds(120);  // the slowest picture takes half a second
  }

  Status Convert(std::string_view body) {
    m_work.Write("temp2.bin", body);
    m_doc.Doc() = "body";
    m_announcer.events.clear();
    return ConvertPicture(m_doc, m_announcer, m_runner, m_settings);
  }

  void ExpectFailure(const Status& status, std::string_view reason) {
    ExpectPictureFailure(status, reason, m_doc, "body", m_announcer);
  }

  ScopedWorkFolder m_work;
  PictureSettings m_settings;
  SystemProcessRunner m_runner;
  RecordingAnnouncer m_announcer;
  Document m_doc;
};

struct CorpusCase {
  const char* file;
  int width, height;
};

void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.file; }

// Sizes as ImageMagick 6.9 shrinks them to fit 240 x 240.
constexpr CorpusCase kCorpus[] = {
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

class CorpusPictureTest : public PictureConverterTest,
                          public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(CorpusPictureTest, BecomesItsFirstImageAnnouncedWithItsSize) {
  const CorpusCase& c = GetParam();
  const Status status = Convert(CorpusPicture(c.file));
  ASSERT_TRUE(status.ok()) << status.error();

  const std::string header =
      "P4\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n";
  EXPECT_THAT(m_announcer.events, ElementsAre("content " + std::to_string(c.width) + " " +
                                              std::to_string(c.height) + " image/gif"));
  EXPECT_TRUE(m_doc.Doc().starts_with(header));
  EXPECT_EQ(m_doc.Doc().size(),
            header.size() + static_cast<std::size_t>(c.height) * ((c.width + 7) / 8));
  // The rows are the converter's own, and the file holds one image: the animated pictures were
  // read for their first frame only.
  EXPECT_EQ(m_doc.Doc(), WithoutComments(*m_work.Read("picture.pbm")));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPictureTest, ::testing::ValuesIn(kCorpus),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(PictureConverterTest, BrokenBodiesFail) {
  struct Case {
    const char* name;
    std::string body;
    const char* reason;
  };
  const Case cases[] = {
      {"not a picture", "<html><body>Not found</body></html>\n", "wrote no picture (exit code 1"},
      {"empty body", "", "wrote no picture"},
      {"huge frame claimed", CorpusPicture("pillow-decompression_bomb.gif"), "wrote no picture"},
      {"zero width", CorpusPicture("pillow-zero_width.gif"), "wrote no picture"},
      {"truncated JPEG gives 0 x 0", CorpusPicture("skimage-truncated.jpg"), "size \"0 0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(Convert(c.body), c.reason);
  }
}

TEST_F(PictureConverterTest, EarlierPictureIsNotSentAgain) {
  ASSERT_TRUE(Convert(CorpusPicture("cpython-idle_16.gif")).ok());
  ASSERT_TRUE(m_work.Read("picture.pbm"));
  ExpectFailure(Convert("GIF89a, but no more"), "wrote no picture");
  EXPECT_FALSE(m_work.Read("picture.pbm"));
}

TEST_F(PictureConverterTest, MissingConverterFails) {
  m_settings.ConverterPath = m_work.prefix() + "no-such-convert";
  ExpectFailure(Convert(CorpusPicture("cpython-idle_16.gif")), "the image converter failed: ");
}

TEST_F(PictureConverterTest, HangingConverterIsStoppedAtItsLimit) {
  const std::string script = m_work.prefix() + "hanging convert";
  m_work.Write("hanging convert", "#!/bin/sh\nexec sleep 600\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  m_settings.ConverterPath = script;
  m_settings.timeout = std::chrono::milliseconds(500);
  ExpectFailure(Convert(CorpusPicture("cpython-idle_16.gif")), "the image converter failed: timed out");
}

}  // namespace
}  // namespace lumaret

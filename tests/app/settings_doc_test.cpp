/*
 * Compares the committed settings documents with what the settings table generates from the source
 * folder, then checks on short strings how generated lines replace those between two marker lines.
 */
#include "settings_doc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"

namespace lumaret {
namespace {

using ::testing::HasSubstr;

// The committed sample, README and manual page say what the settings table says.
TEST(SettingsDocTest, CommittedFilesAreWhatTheTableMakes) {
  const auto made = MadeSettingsFiles(LUMARET_SOURCE_DIR);
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_EQ(made->size(), 3u);
  for (const MadeFile& file : *made) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(support::ReadFile(std::string(LUMARET_SOURCE_DIR) + "/" + file.path) == file.text)
        << file.path << " differs from src/common/settings_table.h: run make settings-doc";
  }
}

TEST(SettingsDocTest, SplicedReplacesOnlyTheLinesBetweenTheMarkers) {
  struct Case {
    const char* file;
    const char* result;  // empty: fails
  };
  // The second case has nothing between the markers and no final newline: the new line goes in and
  // no newline is added at the end. The last two, with the markers swapped or the end marker gone,
  // must fail rather than give a half-made text.
  const Case cases[] = {
      {"a\n<!-- B -->\nold\nlines\n<!-- E -->\nz\n", "a\n<!-- B -->\nnew\n<!-- E -->\nz\n"},
      {"<!-- B -->\n<!-- E -->", "<!-- B -->\nnew\n<!-- E -->"},
      {"a\n<!-- E -->\n<!-- B -->\n", ""},
      {"a\n<!-- B -->\nold\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result<std::string> spliced = Spliced(c.file, "<!-- B", "<!-- E", "new\n");
    if (*c.result == '\0') {
      ASSERT_FALSE(spliced.ok());
      EXPECT_THAT(spliced.error(), HasSubstr("no line holding <!-- "));
    } else {
      ASSERT_TRUE(spliced.ok()) << spliced.error();
      EXPECT_EQ(*spliced, c.result);
    }
  }
}

}  // namespace
}  // namespace lumaret

#include "app/settings.h"
#include "support/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/settings_table.h"

namespace lumaret {
namespace {

using ::testing::HasSubstr;

class SettingsTest : public ::testing::Test {
 protected:
  // QSettings caches a file by its path, so every case gets a name of its own.
  std::string Write(const std::string& text) {
    const std::string path =
        m_dir.Path().string() + "/" + std::to_string(m_files++) + "-Lumaret.ini";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  support::TempFolder m_dir;
  int m_files = 0;
};

// "[section]\nkey=value\n" for every row, value as value(row) gives it, the shortcut row as
// each of its words with its default host.
template <class F>
std::string IniOfRows(F value) {
  std::string text;
  for (const SettingRow& row : kSettingRows) {
    text += "[" + std::string(row.section) + "]\n";
    if (row.kind == SettingKind::kShortcutHosts) {
      for (const auto& [word, host] : DefaultShortcutHosts()) text += word + "=" + host + "\n";
      continue;
    }
    if (row.kind == SettingKind::kBookmarks) continue;  // none by default
    if (const std::optional<std::string> v = value(row))
      text += std::string(row.key) + "=" + *v + "\n";
  }
  return text;
}

TEST_F(SettingsTest, MissingOptionalFileGivesTheDefaults) {
  Result<Settings> settings = ReadSettings(m_dir.Path().string() + "/none.ini", false);
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->device, "");
  EXPECT_EQ(settings->baud, 9600);
  EXPECT_EQ(settings->shortcuts, DefaultShortcutHosts());
  EXPECT_EQ(settings->downloaderTimeout, std::chrono::seconds(60));
  EXPECT_EQ(settings->converterTimeout, std::chrono::seconds(60));
  EXPECT_EQ(settings->lineTimeout, std::chrono::seconds(30));
  EXPECT_EQ(settings->promptTimeout, std::chrono::seconds(120));
  EXPECT_EQ(settings->home, kDefaultHome);
  EXPECT_FALSE(settings->reading.on);
  EXPECT_EQ(settings->reading.charset, HandheldCharset::kWindows1250);
  EXPECT_FALSE(settings->continuation);
  EXPECT_EQ(settings->maxBody, 32u * 1024 * 1024);
  EXPECT_EQ(settings->downloaderArguments, (std::vector<std::string>{"--tries=2", "--timeout=20"}));
  EXPECT_EQ(settings->logFile, "");
  EXPECT_TRUE(settings->warnings.empty());
  EXPECT_EQ(*settings, Settings{});
}

// The default the table writes for each key, given in a file, reads as that key's default.
TEST_F(SettingsTest, EveryDefaultOfTheTableReadsAsTheDefault) {
  const std::string text =
      IniOfRows([](const SettingRow& row) { return std::optional<std::string>(DefaultText(row)); });
  Result<Settings> settings = ReadSettings(Write(text), true);
  ASSERT_TRUE(settings.ok());
  EXPECT_TRUE(settings->warnings.empty()) << settings->warnings.front();
  EXPECT_EQ(*settings, Settings{}) << text;
}

// The sample file reads without a warning and holds the defaults, but for the keys the table
// says it sets, which it does set to something else.
TEST_F(SettingsTest, SampleFileHoldsTheDefaultsButWhatTheTableSaysItSets) {
  Result<Settings> sample =
      ReadSettings(std::string(LUMARET_SOURCE_DIR) + "/config/Lumaret.ini.sample", true);
  ASSERT_TRUE(sample.ok()) << sample.error();
  EXPECT_TRUE(sample->warnings.empty()) << sample->warnings.front();
  Result<Settings> expected =
      ReadSettings(Write(IniOfRows([](const SettingRow& row) {
                     return row.sample ? std::optional<std::string>(*row.sample) : std::nullopt;
                   })),
                   true);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(*sample, *expected);
  for (const SettingRow& row : kSettingRows) {
    if (!row.sample) continue;
    SCOPED_TRACE(row.key);
    Result<Settings> one =
        ReadSettings(Write("[" + std::string(row.section) + "]\n" + std::string(row.key) + "=" +
                           std::string(*row.sample) + "\n"),
                     true);
    ASSERT_TRUE(one.ok());
    EXPECT_TRUE(one->warnings.empty());
    EXPECT_NE(*one, Settings{});
  }
}

// Every number row takes its own low and high and refuses one past each; every choice row takes
// each of its choices (the default one reads as the default, the other does not) and refuses
// another word. An accepted value reaches the settings: it differs from the defaults unless it is
// the default.
TEST_F(SettingsTest, EveryRowTakesItsRangeOrItsChoicesAndRefusesWhatLiesOutside) {
  auto read = [this](const SettingRow& row, const std::string& value) {
    return ReadSettings(Write("[" + std::string(row.section) + "]\n" + std::string(row.key) +
                              "=" + value + "\n"),
                        true);
  };
  auto taken = [&](const SettingRow& row, const std::string& value, bool isDefault) {
    SCOPED_TRACE(value);
    Result<Settings> settings = read(row, value);
    ASSERT_TRUE(settings.ok());
    EXPECT_TRUE(settings->warnings.empty()) << settings->warnings.front();
    EXPECT_EQ(*settings == Settings{}, isDefault);
  };
  auto refused = [&](const SettingRow& row, const std::string& value) {
    SCOPED_TRACE(value);
    Result<Settings> settings = read(row, value);
    ASSERT_TRUE(settings.ok());
    ASSERT_EQ(settings->warnings.size(), 1u);
    EXPECT_THAT(settings->warnings[0], HasSubstr(std::string(row.key) + "="));
    Settings expected;
    expected.warnings = settings->warnings;
    EXPECT_EQ(*settings, expected);
  };
  int numbers = 0;
  int choices = 0;
  for (const SettingRow& row : kSettingRows) {
    SCOPED_TRACE(row.key);
    if (row.kind == SettingKind::kWhole) {
      ++numbers;
      taken(row, std::to_string(row.low), row.low == row.number);
      taken(row, std::to_string(row.high), row.high == row.number);
      refused(row, std::to_string(row.low - 1));
      refused(row, std::to_string(row.high + 1));
    } else if (row.kind == SettingKind::kChoice) {
      ++choices;
      for (const std::string_view choice : row.choices)
        taken(row, std::string(choice), choice == row.text);
      refused(row, "maybe");
    }
  }
  EXPECT_GT(numbers, 0);
  EXPECT_GT(choices, 0);
}

TEST_F(SettingsTest, MissingNamedFileFailsNamingIt) {
  const std::string path = m_dir.Path().string() + "/none.ini";
  Result<Settings> settings = ReadSettings(path, true);
  ASSERT_FALSE(settings.ok());
  EXPECT_THAT(settings.error(), HasSubstr(path));
}

TEST_F(SettingsTest, EveryKeyIsRead) {
  const std::string text(
      "; the handheld's cable\n"
      "[link]\ndevice=/dev/ttyUSB0\nbaud=19200\n"
      "[shortcuts]\nc=search.example\ng=\nwe=wiki.example\n"
      "[limits]\ndownloader_timeout=5\n"
      "converter_timeout=7\nline_timeout=1\nprompt_timeout=9\nmax_body=4096\narticle_max=4096\n"
      "tree_memory=33554432\ntree_time=3\n"
      "[fetch]\narguments= --tries=1   -nv \n"
      "user_agent=\"Mozilla/5.0 (X11; Linux x86_64) Gecko, like a browser\"\n"
      "accept_language=\"sl,en;q=0.8\"\ncookies=on\nrefusals=ON\n"
      "[bookmarks]\nWeather here=http://example.org/w?city=Ljubljana&x=1\n"
      "\xc5\xa0port=\"http://example.org/s;a,b\"\n"
      "[app]\nhome=https://example.invalid/x\nlog_file=lumaret.log\n"
      "[convert]\nreading=On\ncharset=ASCII\ncontinuation=ON\n"
      "lean=on\narticle=on\nshort_links=on\n");
  for (const SettingRow& row : kSettingRows) {
    if (row.kind != SettingKind::kShortcutHosts && row.kind != SettingKind::kBookmarks) {
      EXPECT_THAT(text, HasSubstr("\n" + std::string(row.key) + "="));
    }
  }
  Result<Settings> settings = ReadSettings(Write(text), true);
  ASSERT_TRUE(settings.ok());
  EXPECT_TRUE(settings->warnings.empty()) << settings->warnings.front();
  EXPECT_EQ(settings->device, "/dev/ttyUSB0");
  EXPECT_EQ(settings->baud, 19200);
  EXPECT_EQ(settings->shortcuts.at("c"), "search.example");
  EXPECT_EQ(settings->shortcuts.at("g"), "");  // empty: the shortcut has no host
  EXPECT_EQ(settings->shortcuts.at("we"), "wiki.example");
  EXPECT_EQ(settings->shortcuts.at("d"), DefaultShortcutHosts().at("d"));
  EXPECT_EQ(settings->downloaderTimeout, std::chrono::seconds(5));
  EXPECT_EQ(settings->converterTimeout, std::chrono::seconds(7));
  EXPECT_EQ(settings->lineTimeout, std::chrono::seconds(1));
  EXPECT_EQ(settings->promptTimeout, std::chrono::seconds(9));
  EXPECT_EQ(settings->home, "https://example.invalid/x");
  EXPECT_EQ(settings->maxBody, 4096u);
  EXPECT_EQ(settings->downloaderArguments, (std::vector<std::string>{"--tries=1", "-nv"}));
  EXPECT_EQ(settings->logFile, "lumaret.log");
  EXPECT_TRUE(settings->continuation);
  EXPECT_EQ(settings->userAgent, "Mozilla/5.0 (X11; Linux x86_64) Gecko, like a browser");
  EXPECT_EQ(settings->acceptLanguage, "sl,en;q=0.8");
  // The names in the order of their bytes, in Windows-1250 as the start page is.
  EXPECT_EQ(settings->bookmarks,
            (std::vector<Bookmark>{{"Weather here", "http://example.org/w?city=Ljubljana&x=1"},
                                   {"\x8aport", "http://example.org/s;a,b"}}));

  const PipelineSettings pipeline =
      MakePipelineSettings(Configuration{"1", 1, "/dl", "/cv", "/w/", "1.1"}, false, *settings);
  EXPECT_EQ(pipeline.fetch.DownloaderPath, "/dl");
  EXPECT_EQ(pipeline.fetch.WorkFolder, "/w/");
  EXPECT_FALSE(pipeline.fetch.Protocol19);
  EXPECT_EQ(pipeline.fetch.timeout, std::chrono::seconds(5));
  EXPECT_EQ(pipeline.fetch.maxBody, 4096u);
  EXPECT_EQ(pipeline.fetch.extraArguments, settings->downloaderArguments);
  EXPECT_EQ(pipeline.picture.ConverterPath, "/cv");
  EXPECT_EQ(pipeline.picture.timeout, std::chrono::seconds(7));
  EXPECT_EQ(MakeIntakeSettings(*settings).lineTimeout, std::chrono::seconds(1));
  EXPECT_TRUE(pipeline.reading.on);
  EXPECT_EQ(pipeline.reading.charset, HandheldCharset::kAscii);
  EXPECT_TRUE(pipeline.continuation);
  EXPECT_TRUE(pipeline.pageModes.lean);
  EXPECT_TRUE(pipeline.pageModes.article);
  EXPECT_EQ(pipeline.pageModes.articleMax, 4096u);
  EXPECT_EQ(pipeline.fetch.userAgent, settings->userAgent);
  EXPECT_EQ(pipeline.fetch.acceptLanguage, settings->acceptLanguage);
  EXPECT_TRUE(pipeline.fetch.cookies);
  EXPECT_TRUE(pipeline.fetch.refusals);
  EXPECT_TRUE(pipeline.refusals);
  EXPECT_EQ(pipeline.bookmarks, settings->bookmarks);
  EXPECT_TRUE(pipeline.shortLinks);
  EXPECT_EQ(pipeline.home, "https://example.invalid/x");
  EXPECT_EQ(pipeline.pageModes.treeMemory, 33554432u);
  EXPECT_EQ(pipeline.pageModes.treeTime, std::chrono::seconds(3));
}

TEST_F(SettingsTest, UnknownKeysAndBadValuesGiveOneWarningEachAndTheDefault) {
  struct Case {
    const char* text;
    const char* warning;  // a part of the one warning line
  };
  const Case cases[] = {
      {"[link]\nspeed=9600\n", "[link] speed= is not a setting"},
      {"[linq]\ndevice=/dev/x\n", "[linq] device= is not a setting"},
      {"device=/dev/x\n", "outside any [group]"},
      {"[shortcuts]\nzz=host\n", "[shortcuts] zz= is not a setting"},
      {"[link]\nbaud=fast\n", "\"fast\" is not a whole number"},
      {"[link]\nbaud=0\n", "baud="},
      {"[link]\nbaud=-9600\n", "baud="},
      {"[link]\nbaud=99999999999999999999\n", "baud="},
      {"[limits]\nline_timeout=-1\n", "line_timeout="},
      {"[limits]\nline_timeout=0\n", "line_timeout="},
      {"[limits]\ndownloader_timeout=1e9\n", "downloader_timeout="},
      {"[limits]\nconverter_timeout=86401\n", "converter_timeout="},
      {"[limits]\nline_timeout=2.5\n", "line_timeout="},
      {"[limits]\nline_timeout=1,2\n", "a list of values"},
      {"[limits]\nprompt_timeout=0\n", "prompt_timeout="},
      {"[limits]\nmax_body=1023\n",
       "\"1023\" is not a whole number of bytes from 1024 to 1073741824; the default 33554432 is "
       "used"},
      {"[limits]\nmax_body=1073741825\n", "max_body="},
      {"[fetch]\narguments=--tries=2,--timeout=20\n", "[fetch] arguments= holds a list of values"},
      {"[app]\nhome=a,b\n", "[app] home= holds a list"},
      {"[convert]\nreading=yes\n", "\"yes\" is not one of on, off; the default off is used"},
      {"[convert]\ncharset=utf-8\n", "not one of windows-1250, ascii"},
      {"[convert]\ncontinuation=yes\n", "\"yes\" is not one of on, off; the default off is used"},
      {"[convert]\narticle=1\n", "\"1\" is not one of on, off; the default off is used"},
      {"[convert]\nshort_links=yes\n", "\"yes\" is not one of on, off; the default off is used"},
      {"[limits]\narticle_max=10\n", "article_max="},
      {"[fetch]\ncookies=yes\n", "\"yes\" is not one of on, off; the default off is used"},
      {"[fetch]\nrefusals=1\n", "\"1\" is not one of on, off"},
      {"[fetch]\nuser_agent=a, b\n", "[fetch] user_agent= holds a list"},
      {"[fetch]\nuser_agent=\"a\\nX-Other: b\"\n", "user_agent= holds a control character"},
      {"[fetch]\naccept_language=\"sl\\r\\nX: y\"\n", "accept_language= holds a control"},
      {"[bookmarks]\nNews=a,b\n", "[bookmarks] News= holds a list"},
      {"[limits]\ntree_memory=1048576\n", "tree_memory="},
      {"[limits]\ntree_time=0\n", "tree_time="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Settings> settings = ReadSettings(Write(c.text), true);
    ASSERT_TRUE(settings.ok());
    ASSERT_EQ(settings->warnings.size(), 1u);
    EXPECT_THAT(settings->warnings[0], HasSubstr(c.warning));
    EXPECT_THAT(settings->warnings[0], HasSubstr("Lumaret.ini"));
    Settings expected;
    expected.warnings = settings->warnings;
    EXPECT_EQ(*settings, expected);
  }
}

}  // namespace
}  // namespace lumaret

#include "app/configuration.h"
#include "support/files.h"

#include <gtest/gtest.h>


#include <fstream>

namespace lumaret {
namespace {

TEST(ParseConfiguration, ReadsTheFirstFiveLinesWhole) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string port, downloader, converter, folder, protocol;
  };
  const Case cases[] = {
      {"CR LF", "1\r\n/usr/bin/wget\r\n/usr/bin/convert\r\n/tmp/w/\r\n1.9\r\n", "1",
       "/usr/bin/wget", "/usr/bin/convert", "/tmp/w/", "1.9"},
      {"CR alone", "2\r/w\r/c\r/f/\r1.1", "2", "/w", "/c", "/f/", "1.1"},
      {"LF alone", "2\n/w\n/c\n/f/\n1.1\n", "2", "/w", "/c", "/f/", "1.1"},
      {"mixed, LF CR is two line ends", "3\n\r/c\r\n/f/\r1.9", "3", "", "/c", "/f/", "1.9"},
      {"seven lines: six and seven ignored", "1\r\nw\r\nc\r\nf\r\n1.9\r\nsix\r\nseven\r\n", "1",
       "w", "c", "f", "1.9"},
      {"nothing trimmed", " 1 \r\n w\r\nc \r\n/no separator\r\n1.9 \r\n", " 1 ", " w", "c ",
       "/no separator", "1.9 "},
      {"8-bit bytes kept", "1\r\n/w\xE8\r\n/c\r\n/f\x9A/\r\n1.10\r\n", "1", "/w\xE8", "/c",
       "/f\x9A/", "1.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Configuration> config = ParseConfiguration(c.bytes, "ConfigB2.ini");
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->portLine, c.port);
    EXPECT_EQ(config->DownloaderPath, c.downloader);
    EXPECT_EQ(config->ConverterPath, c.converter);
    EXPECT_EQ(config->WorkFolder, c.folder);
    EXPECT_EQ(config->protocolLine, c.protocol);
  }
}

TEST(ParseConfiguration, FewerThanFiveLinesFailsNamingTheFile) {
  for (const std::string bytes :
       {"", "1\r\n", "1\r\nw\r\nc\r\nf\r\n", "1\r\nw\r\nc\r\nf\r\n\r\n"}) {
    SCOPED_TRACE(bytes);
    Result<Configuration> config = ParseConfiguration(bytes, "/x/ConfigB2.ini");
    if (bytes.ends_with("\r\n\r\n")) {  // the fifth line is there, and empty
      ASSERT_TRUE(config.ok());
      EXPECT_EQ(config->protocolLine, "");
      continue;
    }
    ASSERT_FALSE(config.ok());
    EXPECT_NE(config.error().find("/x/ConfigB2.ini"), std::string::npos) << config.error();
  }
}

TEST(ParseConfiguration, PortNumberIsReadLenientlyInSixteenBits) {
  struct Case {
    std::string line;
    std::optional<std::int16_t> port;
  };
  const Case cases[] = {{"1", 1},
                        {" 3 ", 3},
                        {"2.5", 2},
                        {"3.5", 4},
                        {"4x", 4},
                        {"COM1", 0},
                        {"", 0},
                        {"-1", -1},
                        {"32767", 32767},
                        {"32768", std::nullopt},
                        {"1e9", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Result<Configuration> config = ParseConfiguration(c.line + "\r\nw\r\nc\r\nf\r\n1.9", "f");
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->CommPort, c.port);
  }
}

TEST(Protocol19FromLine, OnlyTheExactLinesCount) {
  EXPECT_EQ(Protocol19FromLine("1.1"), false);
  EXPECT_EQ(Protocol19FromLine("1.9"), true);
  for (const char* line : {"1.10", "1.9 ", " 1.9", "1,9", "", "1.1\t", "2.0"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Protocol19FromLine(line), std::nullopt);
  }
}

TEST(ReadConfiguration, MissingFileFailsWithTheSystemsReason) {
  support::TempFolder dir;
  const std::string path = dir.Path().string() + "/ConfigB2.ini";
  Result<Configuration> config = ReadConfiguration(path);
  ASSERT_FALSE(config.ok());
  EXPECT_NE(config.error().find(path), std::string::npos);
  EXPECT_NE(config.error().find("No such file"), std::string::npos) << config.error();

  std::ofstream(path, std::ios::binary) << "1\r\nw\r\nc\r\nf\r\n1.9\r\n";
  Result<Configuration> written = ReadConfiguration(path);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->protocolLine, "1.9");
}

}  // namespace
}  // namespace lumaret

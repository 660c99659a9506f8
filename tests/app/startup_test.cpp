#include "app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace lumaret {
namespace {

using ::testing::HasSubstr;

class StartupTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const {
    return m_dir.path().toStdString() + "/" + name;
  }
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // A configuration whose work folder is the temporary folder.
  void WriteConfig(const std::string& port, const std::string& protocol,
                   const std::string& folder = "") const {
    WriteFile("ConfigB2.ini", port + "\r\n/usr/bin/wget\r\n/usr/bin/convert\r\n" +
                                  (folder.empty() ? Path("") : folder) + "\r\n" + protocol +
                                  "\r\n");
  }
  std::variant<StartupPlan, StartupFailure> Plan(CommandLine line = {}) const {
    return PlanStartup(line, m_dir.path().toStdString());
  }
  static StartupFailure FailureOf(const std::variant<StartupPlan, StartupFailure>& result) {
    EXPECT_TRUE(std::holds_alternative<StartupFailure>(result));
    return std::holds_alternative<StartupFailure>(result) ? std::get<StartupFailure>(result)
                                                          : StartupFailure{};
  }
  QTemporaryDir m_dir;
};

TEST_F(StartupTest, ConfigBesideTheProgramAndDeviceFromThePortNumber) {
  WriteConfig("1", "1.9");
  const auto result = Plan();
  ASSERT_TRUE(std::holds_alternative<StartupPlan>(result)) << FailureOf(result).message;
  const StartupPlan& plan = std::get<StartupPlan>(result);
  EXPECT_TRUE(plan.Protocol19);
  EXPECT_EQ(plan.device, "/dev/ttyS0");
  EXPECT_EQ(plan.configPath, Path("ConfigB2.ini"));
  EXPECT_EQ(plan.settingsPath, Path("Lumaret.ini"));
}

TEST_F(StartupTest, DeviceFromTheCommandLineBeatsTheSettingsWhichBeatThePortNumber) {
  WriteConfig("3", "1.1");
  EXPECT_EQ(std::get<StartupPlan>(Plan()).device, "/dev/ttyS2");
  EXPECT_FALSE(std::get<StartupPlan>(Plan()).Protocol19);
  WriteFile("Lumaret.ini", "[link]\ndevice=/dev/ttyUSB0\n");
  EXPECT_EQ(std::get<StartupPlan>(Plan()).device, "/dev/ttyUSB0");
  CommandLine line;
  line.device = "pty";
  EXPECT_EQ(std::get<StartupPlan>(Plan(line)).device, "pty");
}

TEST_F(StartupTest, FailuresNameTheFileOrFolderAndEndWithStatusOne) {
  struct Case {
    const char* name;
    std::string port, protocol, folder;
    int status;
    std::string mention;
  };
  const Case cases[] = {
      {"invalid protocol", "1", "1.10", "", kExitInvalidProtocol, kInvalidProtocolMessage},
      {"protocol with a blank", "1", "1.9 ", "", kExitInvalidProtocol, kInvalidProtocolMessage},
      {"work folder missing", "1", "1.9", Path("gone/"), kExitFailure, Path("gone/")},
      {"work folder is a file", "1", "1.9", Path("ConfigB2.ini/"), kExitFailure, "Not a directory"},
      {"no port number", "COM1", "1.9", "", kExitFailure, "\"COM1\""},
      {"port number zero", "0", "1.9", "", kExitFailure, "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.port, c.protocol, c.folder);
    const StartupFailure failure = FailureOf(Plan());
    EXPECT_EQ(failure.exitStatus, c.status);
    EXPECT_THAT(failure.message, HasSubstr(c.mention));
  }
}

TEST_F(StartupTest, InvalidProtocolIsFoundBeforeTheWorkFolderAndTheDevice) {
  WriteConfig("0", "1.1 ", Path("gone/"));
  EXPECT_EQ(FailureOf(Plan()).exitStatus, kExitInvalidProtocol);
}

TEST_F(StartupTest, MissingOrShortConfigFailsNamingIt) {
  EXPECT_THAT(FailureOf(Plan()).message, HasSubstr(Path("ConfigB2.ini")));
  WriteFile("ConfigB2.ini", "1\r\n/usr/bin/wget\r\n/usr/bin/convert\r\n");
  const StartupFailure failure = FailureOf(Plan());
  EXPECT_EQ(failure.exitStatus, kExitFailure);
  EXPECT_THAT(failure.message, HasSubstr("3 lines"));
  CommandLine line;
  line.config = Path("elsewhere.ini");
  EXPECT_THAT(FailureOf(Plan(line)).message, HasSubstr(Path("elsewhere.ini")));
}

TEST_F(StartupTest, WorkFolderWithoutSeparatorNamesTheFolderAbove) {
  WriteConfig("1", "1.9", Path("prefix-"));
  const auto result = Plan();
  ASSERT_TRUE(std::holds_alternative<StartupPlan>(result)) << FailureOf(result).message;
  EXPECT_EQ(std::get<StartupPlan>(result).config.WorkFolder, Path("prefix-"));
}

TEST_F(StartupTest, DeviceThatIsARegularFileFails) {
  WriteConfig("1", "1.9");
  CommandLine line;
  line.device = Path("ConfigB2.ini");
  EXPECT_THAT(FailureOf(Plan(line)).message, HasSubstr("regular file"));
}

TEST_F(StartupTest, NamedSettingsFileMustExistAndBadValuesOnlyWarn) {
  WriteConfig("1", "1.9");
  CommandLine line;
  line.settings = Path("mine.ini");
  EXPECT_THAT(FailureOf(Plan(line)).message, HasSubstr(Path("mine.ini")));
  WriteFile("mine.ini", "[limits]\nline_timeout=-5\n");
  const auto result = Plan(line);
  ASSERT_TRUE(std::holds_alternative<StartupPlan>(result));
  EXPECT_EQ(std::get<StartupPlan>(result).settings.warnings.size(), 1u);
}

}  // namespace
}  // namespace lumaret

#include "app/startup.h"
#include "support/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fstream>

namespace lumaret {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class StartupTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_dir.Path().string() + "/" + name; }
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
  Result<StartupPlan, StartupFailure> Plan(CommandLine line = {}) const {
    return PlanStartup(line, m_dir.Path().string(), m_places);
  }
  static StartupFailure FailureOf(const Result<StartupPlan, StartupFailure>& result) {
    EXPECT_FALSE(result.ok());
    return result.ok() ? StartupFailure{} : result.failure();
  }
  support::TempFolder m_dir;
  // The user's and the system's folders, inside the temporary folder; none exists yet.
  Places m_places{Path("config-home"), Path("cache-home"), Path("run"), Path("etc"), ""};
};

TEST_F(StartupTest, ConfigBesideTheProgramAndDeviceFromThePortNumber) {
  WriteConfig("1", "1.9");
  const auto result = Plan();
  ASSERT_TRUE(result.ok()) << FailureOf(result).message;
  const StartupPlan& plan = result.value();
  EXPECT_TRUE(plan.Protocol19);
  EXPECT_EQ(plan.device, "/dev/ttyS0");
  EXPECT_EQ(plan.configPath, Path("ConfigB2.ini"));
  EXPECT_EQ(plan.settingsPath, Path("Lumaret.ini"));
}

TEST_F(StartupTest, DeviceFromTheCommandLineBeatsTheSettingsWhichBeatThePortNumber) {
  WriteConfig("3", "1.1");
  EXPECT_EQ(Plan().value().device, "/dev/ttyS2");
  EXPECT_FALSE(Plan().value().Protocol19);
  WriteFile("Lumaret.ini", "[link]\ndevice=/dev/ttyUSB0\n");
  EXPECT_EQ(Plan().value().device, "/dev/ttyUSB0");
  CommandLine line;
  line.device = "pty";
  EXPECT_EQ(Plan(line).value().device, "pty");
}

TEST_F(StartupTest, FailuresNameTheFileOrFolderAndComeInTheOrderOfTheSteps) {
  struct Case {
    const char* name;
    std::string port, protocol, folder;
    int status;
    std::string mention;
  };
  const Case cases[] = {
      {"invalid protocol", "1", "1.10", "", kExitInvalidProtocol, kInvalidProtocolMessage},
      {"protocol with a blank", "1", "1.9 ", "", kExitInvalidProtocol, kInvalidProtocolMessage},
      {"work folder under a file", "1", "1.9", Path("ConfigB2.ini/sub/"), kExitFailure,
       "Not a directory"},
      {"work folder is a file", "1", "1.9", Path("ConfigB2.ini/"), kExitFailure, "Not a directory"},
      {"no port number", "COM1", "1.9", "", kExitFailure, "\"COM1\""},
      {"port number zero", "0", "1.9", "", kExitFailure, "line 1"},
      // Two faults at once: the earlier step reports.
      {"port number before the protocol", "COM1", "1.1 ", Path("ConfigB2.ini/"), kExitFailure,
       "line 1"},
      {"protocol before the work folder", "1", "1.1 ", Path("ConfigB2.ini/"), kExitInvalidProtocol,
       kInvalidProtocolMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.port, c.protocol, c.folder);
    const StartupFailure failure = FailureOf(Plan());
    EXPECT_EQ(failure.exitStatus, c.status);
    EXPECT_THAT(failure.message, HasSubstr(c.mention));
  }
}

TEST_F(StartupTest, MessagesNameTheConfigurationFileReallyRead) {
  CommandLine line;
  line.config = Path("elsewhere.ini");
  WriteFile("elsewhere.ini", "1\r\nw\r\nc\r\n" + Path("gone/") + "\r\n1.9 \r\n");
  StartupFailure failure = FailureOf(Plan(line));
  EXPECT_EQ(failure.message, kInvalidProtocolMessage);  // the box's text stays as it is
  EXPECT_EQ(failure.detail, "line 5 of " + Path("elsewhere.ini") +
                                " reads \"1.9 \"; the protocol must be \"1.1\" or \"1.9\"");

  WriteFile("elsewhere.ini", "1\r\nw\r\nc\r\n" + Path("elsewhere.ini/") + "\r\n1.9\r\n");
  failure = FailureOf(Plan(line));
  EXPECT_THAT(failure.message, HasSubstr("(line 4 of " + Path("elsewhere.ini") + ": \""));
  EXPECT_THAT(failure.message, Not(HasSubstr("ConfigB2.ini")));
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

TEST_F(StartupTest, WorkFolderWithoutSeparatorStaysButWarnsWhereTheFilesGo) {
  WriteConfig("1", "1.9", Path("prefix-"));
  const auto result = Plan();
  ASSERT_TRUE(result.ok()) << FailureOf(result).message;
  const StartupPlan& plan = result.value();
  EXPECT_EQ(plan.config.WorkFolder, Path("prefix-"));
  EXPECT_EQ(plan.workFilesFolder, Path(""));
  ASSERT_EQ(plan.warnings.size(), 1u);
  EXPECT_THAT(plan.warnings[0], HasSubstr("WARNING: "));
  EXPECT_THAT(plan.warnings[0],
              HasSubstr("go to " + Path("") + " with names such as prefix-temp.bin"));
}

TEST_F(StartupTest, ConfigurationIsLookedForInOrderAndOnlyTheNamedOneWithConfig) {
  const std::string beside = Path("ConfigB2.ini");
  const std::string user = Path("config-home/lumaret/ConfigB2.ini");
  const std::string system = Path("etc/ConfigB2.ini");
  const std::string config =
      "1\r\n/usr/bin/wget\r\n/usr/bin/convert\r\n" + Path("") + "\r\n1.9\r\n";
  QDir().mkpath(QString::fromStdString(Path("config-home/lumaret")));
  QDir().mkpath(QString::fromStdString(Path("etc")));
  struct Case {
    std::vector<std::string> present;
    std::string chosen;
  };
  const Case cases[] = {
      {{beside, user, system}, beside},
      {{user, system}, user},
      {{system}, system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    for (const std::string& file : {beside, user, system}) std::filesystem::remove(file);
    for (const std::string& file : c.present) std::ofstream(file, std::ios::binary) << config;
    const auto result = Plan();
    ASSERT_TRUE(result.ok()) << FailureOf(result).message;
    EXPECT_EQ(result.value().configPath, c.chosen);
    EXPECT_EQ(result.value().settingsPath,
              std::filesystem::path(c.chosen).replace_filename("Lumaret.ini").string());
  }

  // --config is the only place tried, though the system's file is there.
  CommandLine line;
  line.config = Path("elsewhere.ini");
  EXPECT_THAT(FailureOf(Plan(line)).message, HasSubstr(Path("elsewhere.ini")));

  std::filesystem::remove(system);
  const std::string message = FailureOf(Plan()).message;
  for (const std::string& file : {beside, user, system}) EXPECT_THAT(message, HasSubstr(file));
  EXPECT_THAT(message, HasSubstr("ConfigB2.ini.sample"));
  EXPECT_THAT(message, HasSubstr("--config"));

  // Without XDG_CONFIG_HOME and HOME the user's folder is left out.
  m_places.configHome.clear();
  EXPECT_EQ(ConfigCandidates("", Path(""), m_places), (std::vector<std::string>{beside, system}));
}

TEST_F(StartupTest, EmptyWorkFolderLineGivesEachUserAndLineAFolderOfItsOwn) {
  WriteFile("ConfigB2.ini", "1\r\n/usr/bin/wget\r\n/usr/bin/convert\r\n\r\n1.9\r\n");
  auto plan = [this](const std::string& device) {
    CommandLine line;
    line.device = device;
    auto result = Plan(line);
    EXPECT_TRUE(result.ok()) << FailureOf(result).message;
    return result.ok() ? std::move(result.value()) : StartupPlan{};
  };
  const std::string pid = std::to_string(QCoreApplication::applicationPid());

  // No runtime folder: the cache folder. Made at the first start, found at the next.
  StartupPlan first = plan("/dev/ttyS0");
  EXPECT_EQ(first.config.WorkFolder, Path("cache-home/lumaret/ttyS0/"));
  EXPECT_EQ(WorkFolderLine(first),
            "WORK FOLDER: " + Path("cache-home/lumaret/ttyS0/") + " (created)");
  EXPECT_EQ(std::filesystem::status(Path("cache-home/lumaret/ttyS0")).permissions(),
            std::filesystem::perms::owner_all);
  first = StartupPlan{};  // and with it its lock on the folder: one Lumaret per work folder
  EXPECT_EQ(WorkFolderLine(plan("/dev/ttyS0")),
            "WORK FOLDER: " + Path("cache-home/lumaret/ttyS0/"));
  WriteConfig("1", "1.9", Path(""));
  EXPECT_EQ(WorkFolderLine(plan("/dev/ttyS0")), std::nullopt) << "named and there";
  WriteFile("ConfigB2.ini", "1\r\n/usr/bin/wget\r\n/usr/bin/convert\r\n\r\n1.9\r\n");

  // A runtime folder wins; other lines and the proxy's own pseudo-terminal get other folders.
  QDir().mkpath(QString::fromStdString(Path("run")));
  struct Case {
    std::string device, folder;
  };
  const Case cases[] = {
      {"/dev/ttyS0", "run/lumaret/ttyS0/"},
      {"/dev/ttyUSB1", "run/lumaret/ttyUSB1/"},
      {"pty", "run/lumaret/pty-" + pid + "/"},
      {"/dev/serial/by-id/usb-A:B", "run/lumaret/serial_by-id_usb-A_B/"},
      {"/dev/gone/..", "run/lumaret/gone_../"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    {
      const StartupPlan chosen = plan(c.device);
      EXPECT_EQ(chosen.config.WorkFolder, Path(c.folder));
      EXPECT_TRUE(std::filesystem::is_directory(Path(c.folder)));
      std::ofstream(Path(c.folder) + "output.htm") << "a work file";
    }
    // The proxy's own pseudo-terminal's folder is this run's alone: it goes with the plan.
    EXPECT_EQ(std::filesystem::exists(Path(c.folder)), c.device != "pty");
  }

  // A service's own folder (systemd's RuntimeDirectory=) is its line's alone, whatever the
  // line's name; the proxy's own pseudo-terminal still gets a folder of this run.
  QDir().mkpath(QString::fromStdString(Path("service")));
  m_places.serviceFolder = Path("service");
  EXPECT_EQ(plan("/dev/serial/by-id/usb-A-if00").config.WorkFolder, Path("service") + "/");
  EXPECT_EQ(plan("pty").config.WorkFolder, Path("run/lumaret/pty-" + pid + "/"));
  m_places.serviceFolder.clear();

  // Another user has other folders, so never this one's.
  m_places = Places{Path("config-home-2"), Path("cache-home-2"), Path("run-2"), Path("etc"), ""};
  EXPECT_EQ(plan("/dev/ttyS0").config.WorkFolder, Path("cache-home-2/lumaret/ttyS0/"));

  m_places.cacheHome.clear();
  EXPECT_THAT(FailureOf(Plan()).message, HasSubstr("line 4"));
}

TEST_F(StartupTest, MissingWorkFolderIsMadeForItsOwnerAlone) {
  WriteConfig("1", "1.9", Path("new/work/"));
  const auto result = Plan();
  ASSERT_TRUE(result.ok()) << FailureOf(result).message;
  EXPECT_EQ(WorkFolderLine(result.value()), "WORK FOLDER: " + Path("new/work/") + " (created)");
  for (const char* folder : {"new", "new/work"})
    EXPECT_EQ(std::filesystem::status(Path(folder)).permissions(),
              std::filesystem::perms::owner_all)
        << folder;
}

TEST_F(StartupTest, ProgramsThatCannotRunOnlyWarn) {
  WriteFile("not-executable", "#!/bin/sh\n");
  struct Case {
    std::string downloader, converter;
    std::size_t count;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"/usr/bin/wget", "/usr/bin/convert", 0, {}},
      {"wget", "/usr/bin/convert", 0, {}},
      {Path("gone"), "/usr/bin/convert", 1, {"downloader \"" + Path("gone") + "\" (line 2 of"}},
      {"/usr/bin/wget", Path("not-executable"), 1, {"image converter", "not executable"}},
      {"no-such-program-here", Path(""), 2, {"not found on PATH", "not a program file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downloader + " " + c.converter);
    WriteFile("ConfigB2.ini",
              "1\r\n" + c.downloader + "\r\n" + c.converter + "\r\n" + Path("") + "\r\n1.9\r\n");
    const auto result = Plan();
    ASSERT_TRUE(result.ok()) << FailureOf(result).message;
    const std::vector<std::string>& warnings = result.value().warnings;
    std::string all;
    for (const std::string& warning : warnings) {
      EXPECT_TRUE(warning.starts_with("WARNING: ")) << warning;
      all += warning + "\n";
    }
    EXPECT_EQ(warnings.size(), c.count) << all;
    for (const std::string& mention : c.mentions) EXPECT_THAT(all, HasSubstr(mention));
  }
}

TEST_F(StartupTest, DeviceThatIsARegularFileFails) {
  WriteConfig("1", "1.9");
  CommandLine line;
  line.device = Path("ConfigB2.ini");
  EXPECT_THAT(FailureOf(Plan(line)).message, HasSubstr("regular file"));
}

TEST_F(StartupTest, SettingsNameTheEmulatorLinesAsTheCommandLineDoes) {
  WriteConfig("1", "1.9");
  WriteFile("Lumaret.ini", "[link]\ndevice=pty:" + Path("handheld") + "\n");
  const StartupPlan plan = std::move(Plan().value());
  EXPECT_EQ(plan.line.kind, LineDevice::Kind::kPty);
  EXPECT_EQ(plan.line.path, Path("handheld"));
  WriteFile("Lumaret.ini", "[link]\ndevice=tcp:localhost\n");
  EXPECT_THAT(FailureOf(Plan()).message, HasSubstr("is not tcp:HOST:PORT"));
}

// The line locks live in the user's folder, which start-up hands to the line; only a
// pseudo-terminal of the proxy's own takes a lock there, so only it has the folder made.
TEST_F(StartupTest, TheLineLocksLiveInTheUsersFolderWhichAPtyLineHasMade) {
  WriteConfig("1", "1.9");
  auto plan = [this](const std::string& device) {
    CommandLine line;
    line.device = device;
    return Plan(line);
  };
  auto madeForTheUserAlone = [this](const std::string& folder) {
    return std::filesystem::status(Path(folder)).permissions() == std::filesystem::perms::owner_all;
  };
  // No runtime folder: the cache folder.
  EXPECT_EQ(plan("/dev/ttyS0").value().line.lockFolder, Path("cache-home/lumaret"));
  EXPECT_FALSE(std::filesystem::exists(Path("cache-home/lumaret")));
  EXPECT_EQ(plan("pty").value().line.lockFolder, Path("cache-home/lumaret"));
  EXPECT_TRUE(madeForTheUserAlone("cache-home/lumaret"));
  // A runtime folder wins.
  QDir().mkpath(QString::fromStdString(Path("run")));
  EXPECT_EQ(plan("pty:" + Path("handheld")).value().line.lockFolder, Path("run/lumaret"));
  EXPECT_TRUE(madeForTheUserAlone("run/lumaret"));
  // Neither: a serial device runs without, a pseudo-terminal of the proxy's own cannot start.
  m_places.runtimeDir.clear();
  m_places.cacheHome.clear();
  EXPECT_EQ(plan("/dev/ttyS0").value().line.lockFolder, "");
  EXPECT_EQ(FailureOf(plan("pty")).message,
            CannotStart("neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME nor HOME names a folder for "
                        "the line's lock"));
}

TEST_F(StartupTest, NamedSettingsFileMustExistAndBadValuesOnlyWarn) {
  WriteConfig("1", "1.9");
  CommandLine line;
  line.settings = Path("mine.ini");
  EXPECT_THAT(FailureOf(Plan(line)).message, HasSubstr(Path("mine.ini")));
  WriteFile("mine.ini", "[limits]\nline_timeout=-5\n");
  const auto result = Plan(line);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().settings.warnings.size(), 1u);
}

TEST(DeviceOpenHintTest, NamesWhatTheOperatorMayDoForAMissingOrForbiddenDevice) {
  struct Case {
    int systemError;
    std::string hint;
  };
  const Case cases[] = {
      {EACCES, " (is the user in the dialout group?)"},
      {EPERM, " (is the user in the dialout group?)"},
      {ENOENT, " (lumaret --list-ports lists this system's ports)"},
      {EBUSY, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemError);
    EXPECT_EQ(DeviceOpenHint(c.systemError), c.hint);
  }
}

}  // namespace
}  // namespace lumaret

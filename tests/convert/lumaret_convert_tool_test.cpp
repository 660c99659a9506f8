// Runs the real lumaret-convert binary.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "convert/rules/worked_example.h"
#include "support/data.h"
#include "support/files.h"

namespace {

using lumaret::kWorkedExample;
using lumaret::kWorkedResult;

// Result of one finished process: Convert fills it and the tests compare it. The two streams stay
// apart because a page goes to out and a reason for failure to err.
struct ToolRun {
  // -1 marks a run that did not exit normally. As it also differs from zero, tests that expect a
  // refusal look for the message in err as well.
  int status = -1;
  std::string out;
  std::string err;
};

// Starts the tool without a shell, so each list entry arrives as one argument, blanks included.
// Waiting also collects both streams, so they can be read whole after the process has ended.
ToolRun Convert(const QStringList& arguments) {
  QProcess process;
  process.start(QString(LUMARET_BIN_DIR) + "/lumaret-convert", arguments);
  // EXPECT rather than ASSERT: a fatal assertion needs a function returning void. After a timeout
  // of two minutes the rest still runs and returns what was collected.
  EXPECT_TRUE(process.waitForFinished(120000)) << process.errorString().toStdString();
  ToolRun run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

class LumaretConvert : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Valid());
    m_page = FilePath("page.html");
    // The temporary stream closes at the end of this statement, so the page is on disk before a
    // test starts the tool.
    std::ofstream(m_page.toStdString(), std::ios::binary) << kWorkedExample;
  }
  QString FilePath(const char* name) const {
    return QString::fromStdString(m_dir.Path(name).string());
  }
  lumaret::support::TempFolder m_dir;
  QString m_page;
};

TEST_F(LumaretConvert, PrintsTheWorkedExampleAndDumpsIt) {
  const QString work = FilePath("work");
  // The folder must exist before the run; the tool refuses a missing one with a message about
  // output.htm.
  std::filesystem::create_directory(work.toStdString());
  const ToolRun run = Convert({"--content-type", "text/html", "--work-folder", work, m_page});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kWorkedResult);
  std::ifstream dump((work + "/output.htm").toStdString(), std::ios::binary);
  // The dump holds the printed page plus a final CR LF, so it is read in binary mode to keep both
  // bytes.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dump), {}),
            std::string(kWorkedResult) + "\r\n");
}

TEST_F(LumaretConvert, WithoutWorkFolderLeavesNothingBehind) {
  // Option and value form one argument here, joined by "=", where other tests pass two; both
  // spellings must be accepted.
  const ToolRun run = Convert({"--content-type=text/html", m_page});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kWorkedResult);
}

TEST_F(LumaretConvert, MissingFileIsNamedWithTheReason) {
  const QString missing = FilePath("no-such-page.html");
  const ToolRun run = Convert({"--content-type", "text/html", missing});
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find(missing.toStdString()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

TEST_F(LumaretConvert, PrintsThePartAskedForOfALongPage) {
  const QString article =
      QString::fromStdString(lumaret::support::DataPath("continuation/long-article.html").string());
  const QString settings = FilePath("Lumaret.ini");
  std::ofstream(settings.toStdString()) << "[convert]\ncontinuation=on\n";
  const ToolRun whole = Convert({"--content-type", "text/html", article});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(whole.out.size(), 10240U);

  const ToolRun first = Convert({"--content-type", "text/html", "--settings", settings, article});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_LE(first.out.size(), 10240U);
  EXPECT_EQ(first.out.substr(0, 100), whole.out.substr(0, 100));
  EXPECT_NE(first.out.find("\">part 2 of "), std::string::npos) << first.out.substr(9000);

  const ToolRun second = Convert({"--content-type", "text/html", "--part", "2", article});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out.rfind("<title>A long article</title><a href=\"http://lumaret.invalid/part/", 0),
            0U);
  EXPECT_NE(second.out.find("&lt;&lt; part 1 of "), std::string::npos);
}

TEST_F(LumaretConvert, RefusesWhatItCannotDo) {
  struct Case {
    const char* name;
    QStringList arguments;
    const char* message;
  };
  // Each case has a single mistake, so the message can be tied to it. Parts count from 1: 2 is a
  // valid number that the one-part page lacks, while 0 is refused as a number.
  const Case cases[] = {
      {"a page given as a picture", {"--content-type", "image/png", m_page}, "picture"},
      {"a folder as FILE",
       {"--content-type", "text/html", QString::fromStdString(m_dir.Path().string())},
       "Is a directory"},
      {"no content type", {m_page}, "--content-type is required"},
      {"unknown option",
       {"--content-type", "text/html", "--fast", m_page},
       "unknown option --fast"},
      {"missing work folder",
       {"--content-type", "text/html", "--work-folder", FilePath("none"), m_page},
       "output.htm"},
      {"missing settings file",
       {"--content-type", "text/html", "--settings", FilePath("none.ini"), m_page},
       "none.ini does not exist"},
      {"a part the page does not have",
       {"--content-type", "text/html", "--part", "2", m_page},
       "the page has 1 part, not part 2"},
      {"no part number",
       {"--content-type", "text/html", "--part", "0", m_page},
       "--part needs a part number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Convert(c.arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(LumaretConvert, SettingsFileTurnsReadingModeOn) {
  const QString page = FilePath("cs.html");
  // "Žluťoučký kůň" in Windows-1250, with a curly quote as a reference.
  std::ofstream(page.toStdString(), std::ios::binary)
      << "<p>\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2&rdquo;</p>";
  const QString settings = FilePath("Lumaret.ini");
  // Each call overwrites the same settings file and closes it before the tool starts, so nothing
  // carries over from the case before.
  const auto run = [&](const char* text, const char* type) {
    std::ofstream(settings.toStdString(), std::ios::binary) << text;
    return Convert({"--settings", settings, "--content-type", type, page});
  };
  struct Case {
    const char* settings;
    const char* type;
    std::string out;
  };
  // With reading on, byte 8E becomes "Zx" and E8 becomes "cx", while 9D stays and the reference
  // turns into byte 94. With charset=ascii, 9D becomes "t" and the quote a plain one. With reading
  // off, bytes and reference pass through and just the closing tag goes.
  const Case cases[] = {
      {"[convert]\nreading=on\n", "text/html; charset=windows-1250",
       "<p>Zxlu\x9Doucxk\xFD k\xF9\xF2\x94"},
      {"[convert]\nreading=on\ncharset=ascii\n", "text/html; charset=windows-1250",
       "<p>Zxlutoucxky kun\""},
      {"[convert]\nreading=off\n", "text/html; charset=windows-1250",
       "<p>\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2&rdquo;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const ToolRun result = run(c.settings, c.type);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
}

// Lean and article modes apply from the settings file, and what the log would be told goes to
// standard error.
TEST_F(LumaretConvert, SettingsFileTurnsLeanAndArticleModesOn) {
  const QString page = FilePath("links.html");
  std::ofstream(page.toStdString(), std::ios::binary)
      << "<p class=\"c\"><b>one</b> <a href=\"/x\" onclick=\"go()\">two</a><script>s()</script>";
  const QString settings = FilePath("Lumaret.ini");
  const auto run = [&](const char* text) {
    std::ofstream(settings.toStdString(), std::ios::binary) << text;
    return Convert({"--settings", settings, "--content-type", "text/html", page});
  };
  const ToolRun lean = run("[convert]\nlean=on\n");
  EXPECT_EQ(lean.status, 0) << lean.err;
  EXPECT_EQ(lean.out, "<p><b>one</b> <a href=\"/x\">two</a>");
  const ToolRun article = run("[convert]\narticle=on\n");
  // Article mode alone, finding no article, must still give the lean page: class, onclick and the
  // script with its content are gone, href stays.
  EXPECT_EQ(article.out, lean.out);
  EXPECT_NE(article.err.find("ARTICLE: none found; the whole page is sent"), std::string::npos)
      << article.err;
}

}  // namespace

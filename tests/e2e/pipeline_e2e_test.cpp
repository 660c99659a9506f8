// Whole requests through the real binary: the real line (a pseudo-terminal), the real wget
// against a local HTTP server, the real ImageMagick. What the handheld receives, frame by frame
// and byte by byte, under both protocols.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e/proxy_harness.h"
#include "fetch/local_http_server.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret::e2e {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// The converter drops the html and body tags, the space before the b tag and the closing p tag, so
// these bytes come back as the 20 of kConvertedPage. That 20 is the "data20" and "SIZE AFTER: 20"
// expected below.
constexpr char kPage[] = "<html><body><p>Hello <b>world</b></p></body></html>";
constexpr char kConvertedPage[] = "<p>Hello<b>world</b>";

// Turns an answer into one line that a test can compare whole, so a missing, extra or reordered
// frame shows up as a text difference. Type 0 gives its addInfo and type 1 its text after four
// size bytes; other types give only their length. A type 1 payload shorter than four bytes makes
// substr throw.
std::string Describe(const std::vector<Frame>& frames) {
  std::string text;
  for (const Frame& f : frames) {
    if (!text.empty()) text += ' ';
    if (f.type == 0) {
      text += "status" + std::to_string(f.addInfo);
    } else if (f.type == 1) {
      text += "content:" + f.payload.substr(4);
    } else {
      text += "data" + std::to_string(f.payload.size());
    }
  }
  return text;
}

std::string Document(const std::vector<Frame>& frames) { return support::DataOf(frames); }

// Each test gets a fresh page folder, its own HTTP server and a proxy that is not yet running. The
// proxy reads its options at start, so a test changes them before it calls StartProxy.
class PipelineE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pages.Valid());
    const std::filesystem::path pages = m_pages.Path();
    Write(pages / "page.html", kPage);
    Write(pages / "note.txt", "one\ntwo\n\nthree");
    Write(pages / "guide.qml", "!QML\r\n!Guide\r\n$Hello\r\n=\r\n");
    // The two sizes sit on either side of a piece boundary: 1024 is exactly 2 x 512, while 1025
    // leaves a third piece of one byte.
    Write(pages / "a1024.html", std::string(1024, 'a'));
    Write(pages / "a1025.html", std::string(1025, 'a'));
    Write(pages / "empty.html", "");
    std::filesystem::copy_file(support::DataPath("pictures/small-16x16.gif"), pages / "icon.gif");
    m_server = std::make_unique<testing::LocalHttpServer>(pages, pages / "requests.log");
    ASSERT_NE(m_server->port(), 0) << m_server->error();
  }

  // Returns only once the start-up text is in the log, so a request is not written to a proxy that
  // is still setting up.
  void StartProxy(const std::string& protocol) {
    m_proxy.Options().protocol = protocol;
    ASSERT_TRUE(m_proxy.Start()) << m_proxy.StartError();
    ASSERT_TRUE(m_proxy.WaitForLogText("lumaret.invalid")) << m_proxy.Stderr();
  }

  static void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The block form adds a 0x04 and a second carriage return after the request line. The tests
  // under protocol 1.9 send it, the one under 1.1 sends the bare line.
  std::string Request(const std::string& urlText, bool block = true) {
    return "GET URL " + urlText + (block ? "\r\x04\r" : "\r");
  }

  support::TempFolder m_pages;
  std::unique_ptr<testing::LocalHttpServer> m_server;
  ProxyHarness m_proxy;
};

// All cases go through one running proxy, and their order matters: the first URL is absolute, and
// the later relative ones resolve against the page served before them.
TEST_F(PipelineE2e, EveryKindOfDocumentUnderProtocol19) {
  StartProxy("1.9");
  struct Case {
    const char* name;
    std::string urlText;
    std::string frames;
    std::string document;  // empty: not checked here
  } cases[] = {
      {"an HTML page", m_server->Url("/page.html"),
       "status0 status3 content:text/html status4 status5 data20", kConvertedPage},
      {"plain text, relative to the page before", "note.txt",
       "status0 status3 content:text/html status4 status5 data25", "<pre>one two\r\rthree</pre>"},
      {"page markup", "guide.qml", "status0 status3 content:text/html status4 status5 data29",
       "<title>Guide</title>Hello<hr>"},
      {"1024 characters in two pieces", "a1024.html",
       "status0 status3 content:text/html status4 status5 data512 data512", ""},
      {"1025 characters in three pieces", "a1025.html",
       "status0 status3 content:text/html status4 status5 data512 data512 data1", ""},
      {"an empty body as one empty piece", "empty.html",
       "status0 status3 content:text/html status4 status5 data0", ""},
      {"a picture, announced with its size", "icon.gif",
       "status0 status3 content:image/gif status5 data41", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_proxy.WriteToProxy(Request(c.urlText));
    const ProxyHarness::Answer answer = m_proxy.ReadAnswer();
    // Stops the whole test, because bytes left over from an unfinished answer would be read as the
    // start of the next case's answer.
    ASSERT_TRUE(answer.ended) << Describe(answer.frames) << "\n" << m_proxy.Stdout();
    EXPECT_EQ(Describe(answer.frames), c.frames);
    if (!c.document.empty()) {
      EXPECT_EQ(Document(answer.frames), c.document);
    }
  }

  // The content blocks: a page is 0 x 0, the icon 16 x 16.
  m_proxy.WriteToProxy(Request("icon.gif"));
  const ProxyHarness::Answer picture = m_proxy.ReadAnswer();
  ASSERT_TRUE(picture.ended);
  ASSERT_GE(picture.frames.size(), 3u);
  // Width and height are two big-endian 16-bit numbers, 00 10 and 00 10 for 16 x 16. The explicit
  // length of 4 is needed because the literal contains zero bytes, which would otherwise end the
  // string.
  EXPECT_EQ(picture.frames[2].payload, std::string("\0\x10\0\x10", 4) + "image/gif");
  // The picture travels as a binary PBM: a 9-byte header plus 16 rows of 2 bytes is 9 + 32 = 41,
  // the "data41" above.
  EXPECT_EQ(Document(picture.frames).substr(0, 9), "P4\n16 16\n");

  EXPECT_TRUE(m_proxy.WaitForLogText("ABSOLUTE URL: " + m_server->Url("/note.txt")));
  EXPECT_TRUE(m_proxy.WaitForLogText("SIZE AFTER: 20 ("));
}

// The text note grows from 14 bytes to 25, and 25 / 14 is 178.571428571429 percent; only the
// separator may differ between the two locales.
TEST_F(PipelineE2e, SizeReportUsesTheDecimalSeparatorOfTheRegionalSettings) {
  struct Case {
    const char* locale;
    const char* line;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "SIZE AFTER: 25 (178,571428571429%)"},
      {"C", "SIZE AFTER: 25 (178.571428571429%)"},
  };
  const char* const saved = std::getenv("LC_ALL");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string before = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ::setenv("LC_ALL", c.locale, 1);  // the proxy inherits it
    // A new proxy for each locale, started after setenv, since the environment is handed over when
    // the process is spawned.
    ProxyHarness proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.StartError();
    proxy.WriteToProxy(Request(m_server->Url("/note.txt")));  // 14 bytes become 25
    EXPECT_TRUE(proxy.ReadAnswer().ended) << proxy.Stdout();
    EXPECT_TRUE(proxy.WaitForLogText(c.line)) << proxy.Stdout();
  }
  // Puts the variable back for later tests in this process, and keeps "not set" apart from "set to
  // empty".
  if (saved) {
    ::setenv("LC_ALL", before.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

TEST_F(PipelineE2e, Protocol11GetsTheBareDocumentAndTheEndByte) {
  StartProxy("1.1");
  // Without frames there is no length to read by, so the test collects bytes until the line falls
  // silent and expects the 20 of the page followed by 0x04.
  m_proxy.WriteToProxy(Request(m_server->Url("/page.html"), false));
  EXPECT_EQ(m_proxy.ReadUntilQuiet(std::chrono::milliseconds(2500)),
            std::string(kConvertedPage) + "\x04");
}

TEST_F(PipelineE2e, ReadingModeDecodesByTheServersCharset) {
  // "Čaj – ještě" in Windows-1250, as the server says, and a UTF-8 page that says nothing.
  Write(m_pages.Path() / "cs.html",
        "<p>\xC8"
        "aj \x96 je\x9At\xEC&hellip;</p>");
  // The literals are split because a hex escape swallows every hex digit after it: "\x9C" directly
  // followed by "1" would be read as a single escape.
  Write(m_pages.Path() / "ru.html",
        "<p>\xD0\x9C\xD0\xB8\xD1\x80 \xE2\x80\x9C"
        "1\xE2\x80\x9D</p>");
  // Has to come before StartProxy, because the settings file is written while the proxy starts.
  m_proxy.Options().settingsText = "[convert]\nreading=on\ncharset=ascii\n";
  StartProxy("1.9");
  // The first path carries the content type to send back, percent-encoded: "text/html;
  // charset=windows-1250". There C8 becomes "Cx", 9A "sx", EC "e" and the dash 96 "-". The second
  // page has only its UTF-8 bytes to go by.
  const std::pair<std::string, std::string> cases[] = {
      {m_server->Url("/type/text/html%3B%20charset%3Dwindows-1250/cs.html"), "<p>Cxaj - jesxte..."},
      {m_server->Url("/ru.html"), "<p>Mir \"1\""},
  };
  for (const auto& [url, document] : cases) {
    SCOPED_TRACE(url);
    m_proxy.WriteToProxy(Request(url));
    const ProxyHarness::Answer answer = m_proxy.ReadAnswer();
    ASSERT_TRUE(answer.ended) << m_proxy.Stdout();
    EXPECT_EQ(Document(answer.frames), document);
  }
  // A failure page echoes the request's URL: its bytes go out as a page's would (Windows-1250
  // "éč"), never raw. Port 9 refuses at once.
  m_proxy.WriteToProxy(Request("http://127.0.0.1:9/\xE9\xE8\x9F\x81?q=\xE9"));
  const ProxyHarness::Answer answer = m_proxy.ReadAnswer();
  ASSERT_TRUE(answer.ended) << m_proxy.Stdout();
  const std::string page = Document(answer.frames);
  EXPECT_THAT(page, HasSubstr("could not be served"));
  // E9 gives "e", E8 "cx" and 9F "z". The comparison ends there, so the rest of the URL is held
  // only to the check for bytes below 0x80.
  EXPECT_THAT(page, HasSubstr("URL: http://127.0.0.1:9/ecxz"));
  EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return static_cast<unsigned char>(c) < 0x80;
  })) << page;
}

TEST_F(PipelineE2e, EachPieceIsFollowedByAtLeastThePause) {
  StartProxy("1.9");
  m_proxy.WriteToProxy(Request(m_server->Url("/a1025.html")));
  std::vector<Clock::time_point> arrivals;
  // Eight frames are five of status and content and then three data pieces, 512 + 512 + 1. The
  // arrival time is taken once the whole frame has been read.
  for (int frames = 0; frames < 8; ++frames) {
    const std::optional<Frame> frame = m_proxy.ReadFrame();
    ASSERT_TRUE(frame) << m_proxy.Stdout();
    if (frame->type == 2) arrivals.push_back(Clock::now());
  }
  ASSERT_EQ(arrivals.size(), 3u);
  // 1025 / 10240 * 0.5 + 0.25 s, less some slack for a test that read a frame late on a busy
  // machine: without the pause the pieces follow each other within a millisecond.
  const auto pause = std::chrono::duration<double>(1025.0 / 10240.0 * 0.5 + 0.25 - 0.1);
  EXPECT_GE(arrivals[1] - arrivals[0], pause);
  EXPECT_GE(arrivals[2] - arrivals[1], pause);
  EXPECT_EQ(m_proxy.ReadFromProxy(1), "\x04");
}

TEST_F(PipelineE2e, AFailedFetchIsAnsweredWithAPageAndLogged) {
  StartProxy("1.9");
  m_proxy.WriteToProxy(Request(m_server->Url("/status/404")));
  const ProxyHarness::Answer answer = m_proxy.ReadAnswer();
  ASSERT_TRUE(answer.ended) << m_proxy.Stdout();
  // Only the start is compared, since the length of the failure page is not fixed here.
  EXPECT_THAT(Describe(answer.frames),
              ::testing::StartsWith("status0 status3 content:text/html status4 status5 data"));
  EXPECT_THAT(Document(answer.frames), HasSubstr("could not be served"));
  EXPECT_TRUE(m_proxy.WaitForLogText("ERROR: no response"));

  // And the next request is served normally.
  m_proxy.WriteToProxy(Request(m_server->Url("/page.html")));
  // The earlier ReadAnswer returned only after the proxy was listening again, so this request is
  // not discarded.
  const ProxyHarness::Answer next = m_proxy.ReadAnswer();
  ASSERT_TRUE(next.ended);
  EXPECT_EQ(Document(next.frames), kConvertedPage);
}

}  // namespace
}  // namespace lumaret::e2e

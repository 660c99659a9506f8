#include "pipeline/send_doc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/fake_clock.h"
#include "link/fake_serial_line.h"
#include "pipeline/conversion.h"
#include "support/fake_log.h"
#include "support/fake_runner.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/no_operator.h"

namespace lumaret {
namespace {

using support::FakeLog;
using support::FakeRunner;
using support::HttpResponse;

using support::NoOperator;

using support::Frame;

// The frames of what the proxy wrote under "1.9"; the end byte must close it.
std::vector<Frame> ParseFrames(const std::string& bytes) {
  support::ParsedAnswer answer = support::ParseFrames(bytes);
  EXPECT_TRUE(answer.ended) << "the end byte must close the answer, not " << answer.rest;
  return std::move(answer.frames);
}

// Gives a short text to compare, such as status3 content:image/gif status5 data9. A content
// payload opens with four bytes of picture width and height, which are skipped here; substr throws
// if the payload is shorter than that.
std::string Describe(const std::vector<Frame>& frames) {
  std::string text;
  for (const auto& f : frames) {
    if (!text.empty()) text += ' ';
    switch (f.type) {
      case kStatusFrame:
        text += "status" + std::to_string(f.addInfo);
        break;
      case kContentFrame:
        text += "content:" + f.payload.substr(4);
        break;
      case kDataFrame:
        text += "data" + std::to_string(f.payload.size());
        break;
      default:
        text += "?";
    }
  }
  return text;
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pauses go into the same list as the line's events, so that a test can check their order
    // against writes and waits.
    m_clock.journal = &m_line.events;
    Start(true);
  }

  void Start(bool protocol19, ReadingSettings reading = {}, bool continuation = false,
             PageModes modes = {}, bool shortLinks = false) {
    m_framer = std::make_unique<Framer>(m_line, m_log, protocol19);
    m_resolver = std::make_unique<UrlResolver>(DefaultShortcutHosts(), m_operator);
    PipelineSettings settings;
    settings.fetch.DownloaderPath = FakeRunner::kDownloader;
    settings.fetch.WorkFolder = m_work.Prefix();
    settings.fetch.Protocol19 = protocol19;
    settings.picture.ConverterPath = FakeRunner::kConverter;
    settings.picture.WorkFolder = m_work.Prefix();
    settings.reading = reading;
    settings.continuation = continuation;
    settings.pageModes = modes;
    settings.shortLinks = shortLinks;
    settings.home = "http://lumaret.invalid/";
    m_pipeline = std::make_unique<Pipeline>(*m_framer, m_line, m_log, *m_resolver, m_runner,
                                            m_clock, settings);
  }

  // Runner calls and clock sleeps are not cleared here: call counts in the tests add up over
  // requests, and a test that looks at sleeps clears them itself.
  void Serve(const std::string& request) {
    m_line.written.clear();
    m_line.events.clear();
    m_log.lines.clear();
    std::int16_t parPos = 1;
    m_pipeline->SendDoc(request, parPos);
  }

  bool Logged(const std::string& line) const {
    return std::find(m_log.lines.begin(), m_log.lines.end(), line) != m_log.lines.end();
  }

  support::TempFolder m_work;
  FakeSerialLine m_line;
  FakeLog m_log;
  FakeClock m_clock;
  NoOperator m_operator;
  FakeRunner m_runner;
  std::unique_ptr<Framer> m_framer;
  std::unique_ptr<UrlResolver> m_resolver;
  std::unique_ptr<Pipeline> m_pipeline;
};

TEST_F(PipelineTest, HtmlPageGoesOutInTheOrderOfTheProtocol) {
  m_runner.responses = {HttpResponse("text/html; charset=utf-8", "<b>hi</b>")};
  Serve("REQUEST http://host/page.html");

  // Every header is 8 bytes, high byte first: 2 for the type, 2 for addinfo, 4 for the length. In
  // the second frame C8 is 200 and 0D is 13, the four size bytes plus the nine of text/html. The
  // end byte stands outside the frames. Lengths are passed to std::string because the literals
  // contain zero bytes.
  const std::string expected = std::string("\0\0\0\3\0\0\0\0", 8) +
                               std::string("\0\1\0\xC8\0\0\0\x0D", 8) + std::string(4, '\0') +
                               "text/html" + std::string("\0\0\0\4\0\0\0\0", 8) +
                               std::string("\0\0\0\5\0\0\0\0", 8) +
                               std::string("\0\2\0\0\0\0\0\x09", 8) + "<b>hi</b>" + "\x04";
  EXPECT_EQ(m_line.written, expected);

  const std::vector<std::string> expectedLog = {
      "ABSOLUTE URL: http://host/page.html",
      "SENT: type 0 addinfo 3 length 0",
      "SIZE BEFORE: 9",
      "SENT: type 1 addinfo 200 length 13",
      "SENT: type 0 addinfo 4 length 0",
      "SIZE AFTER: 9 (100%)",
      "SENT: type 0 addinfo 5 length 0",
      "SENT: type 2 addinfo 0 length 9",
  };
  EXPECT_EQ(m_log.lines, expectedLog);
  ASSERT_EQ(m_runner.calls.size(), 1u);
  EXPECT_EQ(m_runner.calls[0].arguments.back(), "http://host/page.html");
}

// Article mode's line reaches the operator's log while the page converts.
TEST_F(PipelineTest, ArticleModeTellsTheLogWhatItKept) {
  Start(true, {}, false, PageModes{false, true, kDefaultArticleMax});
  m_runner.responses = {HttpResponse("text/html; charset=utf-8", "<p class=\"x\">hi</p>")};
  Serve("REQUEST http://host/page.html");
  const auto note = std::find(m_log.lines.begin(), m_log.lines.end(),
                              "ARTICLE: none found; the whole page is sent");
  ASSERT_NE(note, m_log.lines.end());
  EXPECT_EQ(*(note - 1), "SENT: type 0 addinfo 4 length 0");
  EXPECT_EQ(*(note + 1), "SIZE AFTER: 5 (26.3157894736842%)");  // "<p>hi" of 19 bytes
}

TEST_F(PipelineTest, UnderProtocol11OnlyTheDocumentAndTheEndByteGoOut) {
  Start(false);
  m_runner.responses = {HttpResponse("text/html", "<b>hi</b>")};
  Serve("REQUEST http://host/page.html");
  EXPECT_EQ(m_line.written, "<b>hi</b>\x04");
  EXPECT_TRUE(Logged("SIZE AFTER: 9 (100%)"));
  // The end byte only once the document has left the line, and after the input was emptied.
  EXPECT_EQ(m_line.events,
            (std::vector<std::string>{"write 9", "sleep", "wait sent", "discard", "write 1"}));
}

TEST_F(PipelineTest, UnderProtocol11Byte4LeavesPagesButNotPictures) {
  struct Case {
    const char* name;
    bool protocol19;
    std::string type;
    std::string body;
    std::string delivered;  // the document's bytes, end byte not included
    ReadingSettings reading = {};
    PageModes modes = {};
  };
  const ReadingSettings reading{true, HandheldCharset::kWindows1250};
  const PageModes lean{true, false, kDefaultArticleMax};
  const std::string picture("P4\n8 1\n\x04", 8);
  const Case cases[] = {
      {"HTML", false, "text/html",
       "<b>a\x04"
       "b</b>",
       "<b>ab</b>"},
      {"plain text", false, "text/plain",
       "a\x04\x04"
       "b",
       "<pre>ab</pre>"},
      {"page markup", false, "text/plain", "!T\n$a\x04x\n", "ax"},
      {"picture", false, "image/gif", "GIF89a", picture},
      {"HTML under 1.9 keeps it: the frame says how long it is", true, "text/html",
       "a\x04"
       "b",
       "a\x04"
       "b"},
      // Reading mode drops every control character, under either protocol.
      {"HTML under 1.9 in reading mode", true, "text/html; charset=utf-8",
       std::string("<b>a\x04&#4;\0b</b>", 15), "<b>ab</b>", reading},
      {"HTML under 1.1 in reading mode", false, "text/html",
       "<b>a\x04\x7F\x01"
       "b</b>",
       "<b>ab</b>", reading},
      {"plain text under 1.9 in reading mode", true, "text/plain",
       "a\x04\x1A"
       "b",
       "<pre>ab</pre>", reading},
      {"lean mode under 1.9", true, "text/html", "<p>a\x04&#4;b</p>", "<p>ab", {}, lean},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.protocol19, c.reading, false, c.modes);
    m_runner.responses = {HttpResponse(c.type, c.body)};
    m_runner.picture = picture;
    Serve("REQUEST http://host/x");
    std::string document;
    if (c.protocol19) {
      document = ParseFrames(m_line.written).back().payload;
    } else {
      ASSERT_FALSE(m_line.written.empty());
      EXPECT_EQ(m_line.written.back(), kEndOfDocument);
      document = m_line.written.substr(0, m_line.written.size() - 1);
      if (std::string_view(c.name) != "picture") {
        EXPECT_EQ(document.find(kEndOfDocument), std::string::npos) << document;
      }
    }
    EXPECT_EQ(document, c.delivered);
  }
}

TEST_F(PipelineTest, ReadingModeTakesTheHeadersCharsetAndKeepsTheSizeBefore) {
  // "č" and "é" in Windows-1250, which the header names; without the setting the bytes go out
  // as they came.
  const std::string body = "<b>\xE8&eacute;</b>";
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "reading on" : "reading off");
    Start(false, {on, HandheldCharset::kAscii});
    m_runner.responses = {HttpResponse("text/html; charset=windows-1250", body)};
    Serve("REQUEST http://host/page.html");
    // With reading on, the header's charset turns E8 into č, which goes out as cx, and the entity
    // for é goes out as e, because the handheld is set to ASCII.
    EXPECT_EQ(m_line.written, on ? "<b>cxe</b>\x04" : body + "\x04");
    // 3 bytes for the opening tag, 1 for E8, 8 for the entity and 4 for the closing tag: the size
    // is that of the fetched bytes, whether or not reading mode changes them.
    EXPECT_TRUE(Logged("SIZE BEFORE: 16"));
  }
}

TEST_F(PipelineTest, ALongPageCutInReadingModeSaysSoAndOtherwiseIsCutAsItWas) {
  const std::string body = "<p>" + std::string(2 * kMaxTextDocument, 'w');
  const std::string note = CutPageNote();
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "reading on" : "reading off");
    Start(false, {on, HandheldCharset::kWindows1250});
    m_runner.responses = {HttpResponse("text/html", body)};
    Serve("REQUEST http://host/long.html");
    EXPECT_EQ(m_line.written, on ? body.substr(0, kMaxTextDocument - note.size()) + note + "\x04"
                                 : body.substr(0, kMaxTextDocument) + "\x04");
  }
  // Lean mode implies reading mode; with parts on the page comes in parts, without the note.
  Start(false, {}, false, {.lean = true});
  m_runner.responses = {HttpResponse("text/plain", std::string(2 * kMaxTextDocument, 't'))};
  Serve("REQUEST http://host/long.txt");
  EXPECT_TRUE(m_line.written.ends_with(note + "\x04"));
  Start(false, {true, HandheldCharset::kWindows1250}, true);
  m_runner.responses = {HttpResponse("text/html", body)};
  Serve("REQUEST http://host/long.html");
  EXPECT_EQ(m_line.written.find(note), std::string::npos);
}

// What happened on the line after status 5 was written, comma-separated: "write N" with its
// size, "sleep" for each pause, "wait sent" for each wait until the line has sent its bytes.
std::string Delivery(const FakeSerialLine& line) {
  const std::string status5("\0\0\0\5\0\0\0\0", 8);
  std::string after;
  std::size_t write = 0;
  bool started = false;
  for (const std::string& event : line.events) {
    if (event.starts_with("write ") && !started) {
      // The events give just sizes, and the status frames before this one are 8 bytes too, so
      // status 5 is recognised by comparing the bytes in line.writes. The continue keeps that
      // write itself out of the result.
      started = line.writes[write++] == status5;
      continue;
    }
    if (started) after += (after.empty() ? "" : ", ") + event;
  }
  return after;
}

// An empty document still gets one data frame, a bare header of 8 bytes. At 1024 there are two
// full pieces and no empty third one; one byte more adds a piece of 1 with its own pause and wait.
// The end byte goes out unframed, after the last wait and the discard.
TEST_F(PipelineTest, DocumentsSplitIntoPiecesOf512WithThePauseAfterEach) {
  struct Case {
    std::size_t length;
    std::string frames;
    std::string delivery;
  } cases[] = {
      // The input is emptied just before the end byte goes out.
      {0, "content:text/html status4 status5 data0", "write 8, sleep, wait sent, discard, write 1"},
      {1024, "content:text/html status4 status5 data512 data512",
       "write 8, write 512, sleep, wait sent, write 8, write 512, sleep, wait sent, discard, "
       "write 1"},
      {1025, "content:text/html status4 status5 data512 data512 data1",
       "write 8, write 512, sleep, wait sent, write 8, write 512, sleep, wait sent, "
       "write 8, write 1, sleep, wait sent, discard, write 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    m_runner.responses = {HttpResponse("text/html", std::string(c.length, 'a'))};
    m_clock.sleeps.clear();
    Serve("REQUEST http://host/a");
    auto frames = ParseFrames(m_line.written);
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames.front().type, kStatusFrame);
    frames.erase(frames.begin());  // status 3
    EXPECT_EQ(Describe(frames), c.frames);
    EXPECT_EQ(Delivery(m_line), c.delivery);
    // Each pause is the whole one of the document's length.
    const auto pause = std::chrono::ceil<Clock::Duration>(
        std::chrono::duration<double>(Pipeline::CalcPause(static_cast<std::int32_t>(c.length))));
    // For 1025 bytes each of the three pauses is about 0.3 s, the one-byte piece included, since
    // the length of the piece plays no part.
    for (const Clock::Duration slept : m_clock.sleeps) EXPECT_EQ(slept, pause);
  }
}

// The picture is announced as image/gif though the response was a PNG and P4 data is sent. Its
// content frame carries width and height as two bytes each, 0 2 0 2 for 2 by 2, where a page has
// zeros.
TEST_F(PipelineTest, PictureIsAnnouncedWithItsSizeAndNoConvertingStatus) {
  m_runner.responses = {HttpResponse("image/png", "not really a png")};
  m_runner.picture = std::string("P4\n2 2\n\x80\x40", 9);
  Serve("REQUEST http://host/p.png");
  const auto frames = ParseFrames(m_line.written);
  EXPECT_EQ(Describe(frames), "status3 content:image/gif status5 data9");
  EXPECT_EQ(frames[1].payload.substr(0, 4), std::string("\0\2\0\2", 4));
  EXPECT_EQ(frames[3].payload, std::string("P4\n2 2\n\x80\x40", 9));
}

// Each failure is still answered with a page of type text/html, the failed picture too. The
// shortcut fails before any fetch, so its answer lacks status 3. The expected text stops at data
// because the page's length varies with the reason, and only that much is compared.
TEST_F(PipelineTest, FailuresBecomeAPageAndAnErrorLine) {
  struct Case {
    const char* name;
    std::string request;
    std::string response;
    std::string frames;
    std::string reasonPart;
  } cases[] = {
      {"shortcut without host", "findme  c", "", "content:text/html status4 status5 data", "c="},
      {"downloader left nothing", "REQUEST http://host/gone", "",
       "status3 content:text/html status4 status5 data", "no response"},
      {"not a picture", "REQUEST http://host/p.png", HttpResponse("image/png", "junk"),
       "status3 content:text/html status4 status5 data", "the image converter wrote no picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_runner.responses = {c.response};
    m_runner.picture.reset();
    Serve(c.request);
    const auto frames = ParseFrames(m_line.written);
    EXPECT_EQ(Describe(frames).substr(0, c.frames.size()), c.frames);
    const auto error =
        std::find_if(m_log.lines.begin(), m_log.lines.end(),
                     [](const std::string& l) { return l.rfind("ERROR: ", 0) == 0; });
    ASSERT_NE(error, m_log.lines.end());
    EXPECT_NE(error->find(c.reasonPart), std::string::npos) << *error;
    // The page names what failed.
    EXPECT_NE(frames.back().payload.find("could not be served"), std::string::npos);
  }
}

// The resolver keeps the address of the first request between the two calls, so c.html takes the
// place of b.html in the folder a.
TEST_F(PipelineTest, SecondRequestIsResolvedAgainstTheFirst) {
  m_runner.responses = {HttpResponse("text/plain", "one"), HttpResponse("text/plain", "two")};
  Serve("REQUEST http://host/a/b.html");
  Serve("REQUEST c.html");
  EXPECT_TRUE(Logged("ABSOLUTE URL: http://host/a/c.html"));
  ASSERT_EQ(m_runner.calls.size(), 2u);
  EXPECT_EQ(m_runner.calls[1].arguments.back(), "http://host/a/c.html");
  EXPECT_NE(m_line.written.find("<pre>two</pre>"), std::string::npos);
}

TEST_F(PipelineTest, WithContinuationThePartsComeFromTheKeptPageWithoutAFetch) {
  Start(false, {}, true);
  // The 900 paragraphs come to 25090 characters, enough for more than two parts, so part 2 is
  // neither the first nor the last.
  std::string body;
  for (int i = 0; i < 900; ++i) body += "<p>paragraph " + std::to_string(i) + " of the page";
  m_runner.responses = {HttpResponse("text/html", body), HttpResponse("image/gif", "GIF89a")};
  Serve("REQUEST http://host/dir/page.html");
  // What the conversion left whole (the dump adds CR LF), split as the pipeline splits it.
  const std::string whole = support::ReadFile(m_work.Path("output.htm"));
  const PartedPage expected(whole.substr(0, whole.size() - 2), "http://host/dir/page.html");
  ASSERT_GT(expected.Count(), 2u);
  EXPECT_EQ(m_line.written, expected.Part(1) + "\x04");
  EXPECT_TRUE(
      Logged("PART: 1 of " + std::to_string(expected.Count()) + ": http://host/dir/page.html"));

  // A picture in between: the parts stay, and the page's links resolve against the page again.
  Serve("REQUEST http://other/icon.gif");
  Serve("REQUEST " + expected.PartUrl(2));
  EXPECT_EQ(m_line.written, expected.Part(2) + "\x04");
  EXPECT_EQ(m_resolver->CurrentURL(), "http://host/dir/page.html");
  EXPECT_EQ(m_runner.calls.size(), 3u) << "page, picture, converter: no fetch for the part";

  // A number past the last part is answered with a page that names it and links to part 1. A part
  // address of another page gets a different message. Neither reaches the runner: the count stays
  // at 3.
  Serve("REQUEST " + expected.PartUrl(expected.Count() + 1));
  EXPECT_NE(m_line.written.find("not part " + std::to_string(expected.Count() + 1)),
            std::string::npos);
  EXPECT_NE(m_line.written.find(expected.PartUrl(1)), std::string::npos);
  Serve("REQUEST http://lumaret.invalid/part/00000000/2");
  EXPECT_NE(m_line.written.find("no longer the last one"), std::string::npos);
  EXPECT_TRUE(Logged("ERROR: the part asked for belongs to a page no longer kept"));
  EXPECT_EQ(m_runner.calls.size(), 3u);
}

// A token fetches the address it stands for, sent as written or resolved against the page, and
// that address is then the one relative requests resolve against; a token no table holds
// fetches nothing.
TEST_F(PipelineTest, WithShortLinksATokenFetchesTheAddressItStandsFor) {
  Start(false, {}, false, PageModes{true, false, kDefaultArticleMax}, true);
  m_runner.responses = {
      HttpResponse("text/html",
                   "<p><a href=\"/news/story.html?utm_source=x&amp;id=7\">Story</a> <a "
                   "href=\"other.html\">Other</a>"),
      HttpResponse("text/plain", "story"), HttpResponse("text/plain", "other")};
  Serve("REQUEST http://host/dir/page.html");
  EXPECT_NE(m_line.written.find("<a href=\"~~0\">Story</a> <a href=\"~~1\">Other</a>"),
            std::string::npos)
      << m_line.written;
  Serve("REQUEST ~~0");
  ASSERT_EQ(m_runner.calls.size(), 2u);
  EXPECT_EQ(m_runner.calls[1].arguments.back(), "http://host/news/story.html?utm_source=x&id=7");
  EXPECT_EQ(m_resolver->CurrentURL(), "http://host/news/story.html?utm_source=x&id=7");
  Serve("REQUEST http://host/dir/~~1");
  ASSERT_EQ(m_runner.calls.size(), 3u);
  EXPECT_EQ(m_runner.calls[2].arguments.back(), "http://host/dir/other.html");
  Serve("REQUEST http://host/dir/~~zz");
  EXPECT_EQ(m_runner.calls.size(), 3u);
  EXPECT_NE(m_line.written.find("no longer kept"), std::string::npos);
  EXPECT_NE(m_line.written.find("<a href=\"http://lumaret.invalid/\">The start page</a>"),
            std::string::npos);
  EXPECT_TRUE(Logged("ERROR: the link asked for belongs to a page no longer kept"));
}

// 2000 bytes would be 4 pieces, of 512, 512, 512 and 464; a single wait sent shows that delivery
// stops after the first piece fails to leave.
TEST_F(PipelineTest, DeliveryStopsWhenTheLineFails) {
  m_runner.responses = {HttpResponse("text/html", std::string(2000, 'a'))};
  m_line.sendSucceeds = false;
  Serve("REQUEST http://host/a");
  EXPECT_EQ(std::count(m_line.events.begin(), m_line.events.end(), "wait sent"), 1);
  EXPECT_TRUE(std::any_of(m_log.lines.begin(), m_log.lines.end(), [](const std::string& l) {
    return l.rfind("ERROR: delivery stopped", 0) == 0;
  }));
}

// The expected values lie on 0.25 s plus length / 20480: 512 adds 0.025 and 10240 adds 0.5.
TEST(CalcPause, GrowsWithTheWholeDocument) {
  EXPECT_FLOAT_EQ(Pipeline::CalcPause(0), 0.25f);
  EXPECT_FLOAT_EQ(Pipeline::CalcPause(512), 0.275f);
  EXPECT_FLOAT_EQ(Pipeline::CalcPause(5000), 0.494140625f);
  EXPECT_FLOAT_EQ(Pipeline::CalcPause(10240), 0.75f);
}

// Figures have at most 15 significant digits, with trailing zeros and a bare separator left out,
// so a quarter is 25%. The first argument is the size after and the second the size before; a size
// before of 0 gives n/a instead of a division.
TEST(SizePercentage, GeneralFormWithTheRegionalSeparator) {
  EXPECT_EQ(SizePercentage(5000, 20000, "."), "25%");
  EXPECT_EQ(SizePercentage(1234, 5678, "."), "21.7330045790771%");
  EXPECT_EQ(SizePercentage(1234, 5678, ","), "21,7330045790771%");
  EXPECT_EQ(SizePercentage(1, 3, "."), "33.3333333333333%");
  EXPECT_EQ(SizePercentage(3, 0, "."), "n/a");
}

// A path that starts with a slash is cut to its last component, and a folder keeps its closing
// slash: /tmp/w/ becomes w/. The quotes and punctuation around a path stay. URLs and relative
// paths such as a/b are left alone.
TEST(FailurePage, LeavesLocalPathsOutOfTheReason) {
  struct Case {
    std::string reason;
    std::string shown;
  };
  const Case cases[] = {
      {"cannot delete the old response file /tmp/w/temp.bin: Permission denied",
       "cannot delete the old response file temp.bin: Permission denied"},
      {"no response: x (downloader exit code 3: \x91/tmp/w/temp.bin\x92: Permission denied)",
       "no response: x (downloader exit code 3: \x91temp.bin\x92: Permission denied)"},
      {"work folder /tmp/w/ (line 4 of /etc/l/ConfigB2.ini)",
       "work folder w/ (line 4 of ConfigB2.ini)"},
      {"the downloader could not start /usr/bin/nowget: No such file",
       "the downloader could not start nowget: No such file"},
      {"no response: 404 for http://host/a/b.html and a/b",
       "no response: 404 for http://host/a/b.html and a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string page = FailurePage(c.reason, "http://host/a/b.html");
    EXPECT_NE(page.find("<p>" + c.shown + "<p>URL: http://host/a/b.html"), std::string::npos)
        << page;
  }
}

// Reason and URL are both escaped, since either may hold characters that HTML would read as a tag
// or an entity.
TEST(FailurePage, EscapesWhatItQuotes) {
  const std::string page = FailurePage("bad <thing>", "http://h/?a=1&b=\"2\"");
  EXPECT_NE(page.find("bad &lt;thing&gt;"), std::string::npos);
  EXPECT_NE(page.find("http://h/?a=1&amp;b=&quot;2&quot;"), std::string::npos);
}

}  // namespace
}  // namespace lumaret

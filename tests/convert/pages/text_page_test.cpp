#include "convert/pages/text_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "convert/limits.h"
#include "convert/pages/pages_test_support.h"

namespace lumaret {
namespace {

using pages_test::RecordingAnnouncer;
using pages_test::ScopedWorkFolder;
using ::testing::ElementsAre;

constexpr std::string_view kPlainUrl = "http://srv/notes.txt";
constexpr std::string_view kPlainType = "text/plain";

TEST(IsQml, Tests) {
  struct Case {
    const char* name;
    std::string_view url, type, doc;
    bool expected;
  };
  const Case cases[] = {
      {"URL ends .qml", "http://srv/a.qml", "text/plain", "x", true},
      {"URL ends .QML", "http://srv/a.QML", "text/plain", "x", false},
      {"URL with query", "http://srv/a.qml?x=1", "text/plain", "x", false},
      {"leading !", "http://srv/a.txt", "text/plain", "!QML", true},
      {"! later", "http://srv/a.txt", "text/plain", "a!", false},
      {"markup type", "http://srv/a.txt", "text/x-qml", "x", true},
      {"markup type case", "http://srv/a.txt", "text/X-QML", "x", false},
      {"plain", "http://srv/a.txt", "text/plain", "x", false},
      {"all empty", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsQml(c.url, c.type, c.doc), c.expected);
  }
}

class ConvertTextTest : public ::testing::Test {
 protected:
  std::string Convert(std::string body, std::string_view type = kPlainType,
                      std::string_view url = kPlainUrl) {
    Document doc(std::move(body));
    m_announcer.events.clear();
    const Status status = ConvertText(doc, m_announcer, type, url, m_work.Prefix());
    EXPECT_TRUE(status.ok()) << status.error();
    EXPECT_THAT(m_announcer.events, ElementsAre("content 0 0 text/html", "converting"));
    return doc.Doc();
  }

  ScopedWorkFolder m_work;
  RecordingAnnouncer m_announcer;
};

TEST_F(ConvertTextTest, PlainTextReflow) {
  struct Case {
    const char* name;
    std::string body, expected;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n\r\nc", "<pre>a b\r\rc</pre>"},
      {"lone LF", "a\nb\n\nc", "<pre>a b\r\rc</pre>"},
      {"CR CR", "a\r\rb", "<pre>a\r\rb</pre>"},
      {"CR LF then LF", "a\r\n\nb", "<pre>a\r\rb</pre>"},
      {"LF then CR", "a\n\rb", "<pre>a\r\rb</pre>"},
      {"three breaks", "a\n\n\nb", "<pre>a\r\r b</pre>"},
      {"four breaks", "a\n\n\n\nb", "<pre>a\r\r\r\rb</pre>"},
      {"code 26", "a\032b", "<pre>a\r\rb</pre>"},
      {"line end at the end", "a\r\n", "<pre>a </pre>"},
      {"nothing escaped, blanks kept", "a  \t<b>&c", "<pre>a  \t<b>&c</pre>"},
      {"empty body", "", "<pre></pre>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Convert(c.body), c.expected);
    EXPECT_EQ(m_work.Read("output.htm"), c.expected + "\r\n");
  }
}

TEST_F(ConvertTextTest, MarkupIsRenderedWhicheverTestHolds) {
  struct Case {
    const char* name;
    std::string body;
    std::string_view type, url;
    std::string expected;
  };
  const Case cases[] = {
      {"leading ! with CR LF", "!Q\r\n!T\r\n$a\r\n$b", "application/octet-stream", kPlainUrl,
       "<title>T</title>ab"},
      {"leading ! with LF", "!Q\n!T\n$a\n$b", "text/plain", kPlainUrl, "<title>T</title>ab"},
      {"URL .qml", "$x \r\n!A\r\n!T\r\n$a", "text/plain", "http://srv/p.qml",
       "x <title>T</title>a"},
      {"markup type", "$x\n$  a  ", "text/x-qml", kPlainUrl, "x a"},
      {"empty markup page", "", "text/x-qml", kPlainUrl, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Convert(c.body, c.type, c.url), c.expected);
    EXPECT_EQ(m_work.Read("output.htm"), c.expected + "\r\n");
  }
}

TEST_F(ConvertTextTest, CutAfterTheWholePageIsDumped) {
  const std::string text(20000, 'x');
  const std::string sent = Convert(text);
  EXPECT_EQ(sent, "<pre>" + text.substr(0, kMaxTextDocument - 5)) << "no closing </pre>";
  EXPECT_EQ(m_work.Read("output.htm"), "<pre>" + text + "</pre>\r\n");

  const std::string fits(kMaxTextDocument - 11, 'y');
  EXPECT_EQ(Convert(fits), "<pre>" + fits + "</pre>") << "a page of exactly the limit is whole";

  const std::string markup = "$" + std::string(kMaxTextDocument + 100, 'z');
  EXPECT_EQ(Convert(markup, "text/x-qml").size(), kMaxTextDocument);
  EXPECT_EQ(m_work.Read("output.htm")->size(), kMaxTextDocument + 100 + 2);
}

TEST(ConvertTextDump, UnwritableDumpFails) {
  RecordingAnnouncer announcer;
  for (std::string_view type : {kPlainType, std::string_view("text/x-qml")}) {
    SCOPED_TRACE(type);
    Document doc("a");
    const Status status =
        ConvertText(doc, announcer, type, kPlainUrl, "/nonexistent-lumaret-folder/");
    EXPECT_FALSE(status.ok());
  }
}

}  // namespace
}  // namespace lumaret

#include "convert/pages/qml.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "convert/pages/pages_test_support.h"

namespace lumaret {
namespace {

using pages_test::ScopedWorkFolder;

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

class RenderQmlTest : public ::testing::Test {
 protected:
  std::string Render(std::string input) {
    Document doc(std::move(input));
    const Status status = RenderQML(doc, m_work.Prefix());
    EXPECT_TRUE(status.ok()) << status.error();
    // The dump always holds the page the handheld gets.
    EXPECT_EQ(m_work.Read("output.htm"), doc.Doc() + "\r\n");
    return doc.Doc();
  }
  template <std::size_t N>
  void CheckAll(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Render(c.input), c.expected);
    }
  }

  ScopedWorkFolder m_work;
};

TEST_F(RenderQmlTest, WorkedExampleIsByteExact) {
  const std::string input =
      "!QML\r!Weather\r$Today:   sunny\rc33\r||\r\r=\r_More>http:/srv/more.qml\r"
      "[Find>srv/find.qml\r?city\r]\r%note\r";
  EXPECT_EQ(Render(input),
            "<title>Weather</title>Today: sunny!<br><br><hr>"
            "<a href=\"http://srv/more.qml\">More</a>"
            "<form action=\"srv/find.qml\" method=\"get\">"
            "<input type=\"text\" name=\"city\">"
            "<input type=\"submit\"></form>");
}

TEST_F(RenderQmlTest, LineKinds) {
  const Case cases[] = {
      {"empty document", "", ""},
      {"text", "$a<b>&\"c", "a<b>&\"c"},
      {"dash text", "-a", "a"},
      {"text spaces collected", "$  a   b  ", "a b"},
      {"one break", "|", "<br>"},
      {"three breaks", "|||", "<br><br><br>"},
      {"breaks count the rest", "|abc", "<br><br><br><br>"},
      {"rule ignores the rest", "=xyz", "<hr>"},
      {"form from marker", "[Find>srv/find.qml", "<form action=\"srv/find.qml\" method=\"get\">"},
      {"form empty label", "[>find", "<form action=\"find\" method=\"get\">"},
      {"form without marker", "[find", "<form action=\"find\" method=\"get\">"},
      {"form keeps later markers", "[a>b>c", "<form action=\"b>c\" method=\"get\">"},
      {"text field", "?city", "<input type=\"text\" name=\"city\">"},
      {"form end ignores the rest", "]xyz", "<input type=\"submit\"></form>"},
      {"second title only", "!A\r!B\r!C", "<title>B</title>"},
      {"single title line", "!A", ""},
      {"title stays in place", "$x\r!A\r$y\r!B\r$z", "xy<title>B</title>z"},
      {"capital C dropped", "Cfoo", ""},
      {"unknown kind dropped", "#x\r%y", ""},
      {"space first dropped", " $x", ""},
      {"empty lines skipped", "\r\r$a\r\r\r$b\r", "ab"},
      {"last line without CR", "$a\r$b", "ab"},
      {"LF is not a line end", "$a\n$b", "a\n$b"},
      {"long line", "$" + std::string(40000, 'x'), std::string(40000, 'x')},
  };
  CheckAll(cases);
}

TEST_F(RenderQmlTest, CharacterLines) {
  const Case cases[] = {
      {"plain", "c65", "A"},
      {"blanks anywhere", "c 6 5", "A"},
      {"tab", "c\t65", "A"},
      {"half to even up", "c65.5", "B"},
      {"half to even down", "c66.5", "B"},
      {"exponent", "c6.5e1", "A"},
      {"stops at junk", "c65abc", "A"},
      {"no number", "c", std::string(1, '\0')},
      {"not a number", "cx", std::string(1, '\0')},
      {"minus half is zero", "c-0.5", std::string(1, '\0')},
      {"highest byte", "c255", "\xff"},
      {"negative", "c-1", ""},
      {"above a byte", "c256", ""},
      {"rounds above a byte", "c255.5", ""},
      {"beyond 32 bits", "c1e12", ""},
  };
  CheckAll(cases);
}

TEST_F(RenderQmlTest, LinkTargets) {
  const Case cases[] = {
      {"completed", "_Home>srv/a.qml", "<a href=\"http://srv/a.qml\">Home</a>"},
      {"full URL unchanged", "_Home>http://srv/a.qml", "<a href=\"http://srv/a.qml\">Home</a>"},
      {"missing slash supplied", "_Home>http:/srv/a.qml", "<a href=\"http://srv/a.qml\">Home</a>"},
      {"scheme case matters", "_Home>HTTP://srv", "<a href=\"http://HTTP://srv\">Home</a>"},
      {"first marker splits", "_A>b>c", "<a href=\"http://b>c\">A</a>"},
      {"empty target", "_Home>", "<a href=\"http://\">Home</a>"},
      {"empty label", "_>srv", "<a href=\"http://srv\"></a>"},
      {"no marker: rest is both", "_srv/a.qml", "<a href=\"http://srv/a.qml\">srv/a.qml</a>"},
      {"no marker, full URL", "_http://srv", "<a href=\"http://srv\">http://srv</a>"},
      {"no marker, one slash", "_http:/srv", "<a href=\"http://srv\">http:/srv</a>"},
      {"bare link line", "_", "<a href=\"http://\"></a>"},
  };
  CheckAll(cases);
}

TEST_F(RenderQmlTest, EachCallStartsAfresh) {
  EXPECT_EQ(Render("!A"), "");
  EXPECT_EQ(Render("!B"), "") << "the title count carried over";
}

TEST(RenderQmlDump, UnwritableDumpFails) {
  Document doc("$a");
  const Status status = RenderQML(doc, "/nonexistent-lumaret-folder/");
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(status.error().empty());
}

}  // namespace
}  // namespace lumaret

#include "pipeline/refusal.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaret {
namespace {

TEST(RefusalTest, RetryAfterIsSaidInPlainWords) {
  const struct {
    std::string value;
    std::string when;
  } cases[] = {
      {"", ""},
      {"1", "in 1 second"},
      {"45", "in 45 seconds"},
      {"60", "in 60 seconds"},
      {"61", "in 2 minutes"},
      {"120", "in 2 minutes"},
      {"3600", "in 60 minutes"},
      {"3601", "in 2 hours"},
      {"Wed, 21 Oct 2026 07:28:00 GMT", "after Wed, 21 Oct 2026 07:28:00 GMT"},
      {"-5", "after -5"},
      {std::string(60, '9'), "after " + std::string(40, '9')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RetryWhen(c.value), c.when);
  }
}

// A picture is never read for words, and an answer with no sign is none.
TEST(RefusalTest, OnlyTextIsReadForWords) {
  EXPECT_FALSE(RecogniseRefusal({403, "", "image/png", "captcha"}));
  EXPECT_TRUE(RecogniseRefusal({403, "", "text/plain", "captcha"}));
  EXPECT_TRUE(RecogniseRefusal({429, "", "image/png", ""}));
  EXPECT_FALSE(RecogniseRefusal({200, "", "text/html", "<p>hello</p>"}));
  EXPECT_FALSE(RecogniseRefusal({503, "", "text/html", "<p>down</p>"}));
}

// The page stays under its limit, end byte included, however long the URL: the shown URL goes
// first, then the link to try again, then the archive link.
TEST(RefusalTest, PageFitsItsLimitWhateverTheUrl) {
  const Refusal refusal{"a browser check", "it asks for a browser check"};
  const struct {
    std::size_t urlLength;
    bool shown, again, archive;
  } cases[] = {
      {40, true, true, true},
      {600, false, true, true},
      {900, false, false, true},
      {1900, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.urlLength);
    const std::string url = "http://host/" + std::string(c.urlLength - 12, 'p');
    const std::string page = RefusalPage(refusal, url);
    EXPECT_LT(page.size() + 1, kRefusalPageLimit);
    EXPECT_EQ(page.find("<p>URL: ") != std::string::npos, c.shown);
    EXPECT_EQ(page.find("The same address again") != std::string::npos, c.again);
    EXPECT_EQ(page.find(kArchivePrefix) != std::string::npos, c.archive);
    EXPECT_EQ(page.rfind("<title>Refused</title><b>The site refused Lumaret:</b> it asks for a "
                         "browser check.",
                         0),
              0u);
  }
  // A page behind a name and password gets no archive link, which would give both away.
  EXPECT_EQ(ArchiveLink("http://me:secret@host/"), "");
  EXPECT_EQ(RefusalPage(refusal, "http://me:secret@host/").find(kArchivePrefix), std::string::npos);
}

}  // namespace
}  // namespace lumaret

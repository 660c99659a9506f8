// Every page of the corpus (the corpus suite: skipped when it is absent), converted as an HTML
// page, as one in reading mode and as a text page and split into parts: the parts joined without
// their links are the page, each fits the handheld's limit, and every cut falls where the page
// can break.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/content_announcer.h"
#include "convert/rules/html.h"
#include "convert/pages/parts.h"
#include "convert/pages/parts_check.h"
#include "convert/pages/text_page.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

TEST(PartsCorpusTest, EveryPageSplitsIntoPartsThatJoinBackAndFit) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  const std::filesystem::path folder = support::CorpusFolder() / "html";
  support::TempFolder work;
  ASSERT_TRUE(work.Valid());
  SilentAnnouncer announcer;
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string body = support::ReadFile(entry.path());
    const struct {
      const char* name;
      bool html;
      ReadingSettings reading;
    } ways[] = {{" as HTML", true, {}},
                {" as HTML in reading mode", true, {true, HandheldCharset::kWindows1250}},
                {" as text", false, {}}};
    for (const auto& way : ways) {
      const bool html = way.html;
      SCOPED_TRACE(entry.path().filename().string() + way.name);
      Document doc(body);
      const Status converted =
          html ? PreprocessDoc(doc, announcer, work.Prefix(), way.reading, {}, TextCut::kWhole)
               : ConvertText(doc, announcer, "text/plain", "http://host/page.txt", work.Prefix(),
                             {}, {}, TextCut::kWhole);
      ASSERT_TRUE(converted.ok()) << converted.error();
      const PartedPage parted(doc.Doc(), "http://host/page.html");
      // Text pages hold their whole body in one <pre> with paragraph-long lines; a line longer
      // than a part has to be cut at a blank.
      parts_check::CheckParts(doc.Doc(), parted, kMaxTextDocument);
    }
    ++pages;
  }
  EXPECT_GT(pages, 40);
}

}  // namespace
}  // namespace lumaret

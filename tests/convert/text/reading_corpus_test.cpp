// Reading mode over the real pages of ../shared/corpus (skipped when that folder is absent):
// what the handheld receives holds no valid multi-byte UTF-8 sequence and no character
// reference but "&lt;", "&gt;" and "&amp;", or a quote's reference inside an attribute value.
// The counts before and after are printed per page.
#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/content_announcer.h"
#include "convert/rules/html.h"
#include "convert/text/char_refs.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

// Quotes are counted within references as well, so references equal to quotes means that no other
// kind of reference is left.
struct Counts {
  int sequences = 0;   // valid multi-byte UTF-8 sequences
  int references = 0;  // character references other than &lt; &gt; &amp;
  int quotes = 0;      // of those, "&quot;" and "&#39;"
};

// Makes one pass over the bytes, stepping over each sequence or reference as a whole so that
// nothing inside it is counted again.
Counts Count(std::string_view text) {
  Counts counts;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    // C2 is the lowest byte that can lead a valid multi-byte sequence. U8_NEXT moves a copy of the
    // index and gives a negative c for an ill-formed sequence, so a lone Windows-1250 E9 before
    // "t" is not counted and the walk goes on by one byte.
    if (bytes[i] >= 0xC2) {
      std::int64_t next = i;
      UChar32 c;
      U8_NEXT(bytes, next, length, c);
      if (c >= 0) {
        ++counts.sequences;
        i = next;
        continue;
      }
    }
    if (bytes[i] == '&') {
      // Read as in an attribute value, the stricter way: in a link's "?a=1&copy=2" the old name
      // before "=" is no reference, and counting it would fail a correct page.
      const CharReference reference =
          ReferenceAt(text, static_cast<std::size_t>(i), ReferencePlace::kAttribute);
      if (reference.length > 0) {
        const std::string_view written = text.substr(static_cast<std::size_t>(i), reference.length);
        // The spelling is compared, not the meaning: "&#60;" left in the output would count,
        // though it stands for "<".
        if (written != "&lt;" && written != "&gt;" && written != "&amp;") {
          ++counts.references;
          if (written == "&quot;" || written == "&#39;") ++counts.quotes;
        }
        i += static_cast<std::int64_t>(reference.length);
        continue;
      }
    }
    ++i;
  }
  return counts;
}

std::string Delivered(const std::string& page, const ReadingSettings& reading,
                      const std::string& folder) {
  SilentAnnouncer announcer;
  Document doc(page);
  EXPECT_TRUE(PreprocessDoc(doc, announcer, folder, reading).ok());
  return doc.Doc();
}

TEST(ReadingCorpus, NoRawUtf8AndNoReferencesReachTheHandheld) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  const support::TempFolder work("lumaret-reading");
  ASSERT_TRUE(work.Valid());
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::directory_iterator(support::CorpusFolder() / "html"))
    pages.push_back(entry);
  // A directory is listed in no fixed order; sorting keeps the printed tables comparable from run
  // to run.
  std::sort(pages.begin(), pages.end());

  std::printf("%-36s %9s %9s | %9s %9s %9s %9s\n", "page", "utf8-off", "refs-off", "utf8-1250",
              "refs-1250", "utf8-ascii", "refs-ascii");
  // Indexed as in the loop below: 0 with reading mode off, 1 for Windows-1250, 2 for ASCII.
  Counts total[3];
  for (const auto& path : pages) {
    SCOPED_TRACE(path.filename().string());
    const std::string page = support::ReadFile(path);
    const Counts off = Count(Delivered(page, {}, work.Prefix()));
    const Counts windows =
        Count(Delivered(page, {true, HandheldCharset::kWindows1250}, work.Prefix()));
    const Counts ascii = Count(Delivered(page, {true, HandheldCharset::kAscii}, work.Prefix()));
    std::printf("%-36s %9d %9d | %9d %9d %9d %9d\n", path.filename().string().c_str(),
                off.sequences, off.references, windows.sequences, windows.references,
                ascii.sequences, ascii.references);
    for (int i = 0; i < 3; ++i) {
      const Counts& c = i == 0 ? off : i == 1 ? windows : ascii;
      total[i].sequences += c.sequences;
      total[i].references += c.references;
      total[i].quotes += c.quotes;
    }
    // Asked of ASCII alone, since two Windows-1250 letters side by side can happen to form valid
    // UTF-8: C5 A0 is L-acute and a no-break space there, but also the UTF-8 of "Š".
    EXPECT_EQ(ascii.sequences, 0);
    EXPECT_EQ(windows.references, windows.quotes);
    EXPECT_EQ(ascii.references, ascii.quotes);
  }
  std::printf("%-36s %9d %9d | %9d %9d %9d %9d\n", "total", total[0].sequences, total[0].references,
              total[1].sequences, total[1].references, total[2].sequences, total[2].references);
  std::printf("quote references inside attribute values: %d (windows-1250), %d (ascii)\n",
              total[1].quotes, total[2].quotes);
  // With an empty or partial folder the loop would check little or nothing and still pass.
  EXPECT_GT(pages.size(), 40u);
}

}  // namespace
}  // namespace lumaret

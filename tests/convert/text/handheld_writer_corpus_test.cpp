// The "?" the handheld gets in reading mode for characters that have no spelling, counted over
// the real pages of ../shared/corpus (skipped when that folder is absent) and printed per page:
// the "?" of the readable page less those the page's own text holds, written or as a reference,
// and less the bytes its encoding could not decode (U+FFFD, counted apart). With
// LUMARET_SHOW_FALLBACKS set, the characters that are still spelled "?" are printed too.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/text/char_refs.h"
#include "convert/text/reading.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

// Counted so, the corpus got 1,187 such "?" under windows-1250 and 1,342 under ASCII before the
// spellings of symbols, punctuation and the letters Any-Latin leaves; 143 under either are
// left, all but a few in scripts ICU has no transliterator for (Tibetan, Khmer, Lao, Sinhala).
constexpr int kMostFallbacksWindows1250 = 150;
constexpr int kMostFallbacksAscii = 150;

bool IsUtf8(const std::string& page) {
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8(nullptr, 0, nullptr, page.data(), static_cast<std::int32_t>(page.size()), &error);
  return error != U_INVALID_CHAR_FOUND;
}

// The page as UTF-8, in the encoding reading mode reads it in with that header charset.
std::string DecodedPage(const std::string& page, std::string_view headerCharset) {
  const PageEncoding encoding = DetectEncoding(page, headerCharset);
  const std::string bytes = page.substr(encoding.markLength);
  if (encoding.name == "UTF-8") return bytes;
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding.name.c_str(), &error);
  EXPECT_TRUE(U_SUCCESS(error)) << encoding.name;
  std::vector<UChar> text(bytes.size() + 1);
  const std::int32_t length =
      ucnv_toUChars(converter, text.data(), static_cast<std::int32_t>(text.size()), bytes.data(),
                    static_cast<std::int32_t>(bytes.size()), &error);
  ucnv_close(converter);
  std::string utf8;
  icu::UnicodeString(text.data(), length).toUTF8String(utf8);
  return utf8;
}

// The page's own question marks, as characters and as references; a full-width or inverted one
// is spelled "?" too.
int OwnQuestionMarks(std::string_view page) {
  const auto isQuestionMark = [](char32_t c) {
    return c == '?' || c == 0xBF || c == 0xFF1F || c == 0xFE56 || c == 0xFE16;
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
  const auto length = static_cast<std::int64_t>(page.size());
  int marks = 0;
  for (std::int64_t i = 0; i < length;) {
    if (bytes[i] == '&') {
      const CharReference reference =
          ReferenceAt(page, static_cast<std::size_t>(i), ReferencePlace::kText);
      if (reference.length > 0) {
        if (isQuestionMark(reference.first)) ++marks;
        i += static_cast<std::int64_t>(reference.length);
        continue;
      }
    }
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && isQuestionMark(static_cast<char32_t>(c))) ++marks;
  }
  return marks;
}

int CountOf(std::string_view text, std::string_view what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size()))
    ++count;
  return count;
}

std::string Readable(const std::string& page, std::string_view headerCharset,
                     HandheldCharset charset) {
  Document doc(page);
  static_cast<void>(MakeReadable(doc, headerCharset, charset));
  return doc.Doc();
}

// Each character of the decoded page that is spelled "?" on its own, counted.
void AddUnspelled(std::string_view decoded, HandheldCharset charset,
                  std::map<char32_t, int>& unspelled) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(decoded.data());
  const auto length = static_cast<std::int64_t>(decoded.size());
  for (std::int64_t i = 0; i < length;) {
    const std::int64_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0x80 || c == 0xFFFD) continue;
    const std::string one(
        decoded.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    if (CountOf(Readable(one, "utf-8", charset), "?") > OwnQuestionMarks(one))
      ++unspelled[static_cast<char32_t>(c)];
  }
}

void PrintUnspelled(const std::map<char32_t, int>& unspelled, const char* charset) {
  std::vector<std::pair<int, char32_t>> byCount;
  for (const auto& [c, count] : unspelled) byCount.emplace_back(count, c);
  std::sort(byCount.rbegin(), byCount.rend());
  std::printf("characters spelled \"?\" on their own under %s:\n", charset);
  for (const auto& [count, c] : byCount) {
    std::string utf8;
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(utf8);
    std::printf("%6d U+%04X %s\n", count, static_cast<unsigned>(c), utf8.c_str());
  }
}

TEST(HandheldWriterCorpus, FewCharactersAreLeftWithoutASpelling) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::directory_iterator(support::CorpusFolder() / "html"))
    pages.push_back(entry);
  std::sort(pages.begin(), pages.end());

  const bool showRuns = std::getenv("LUMARET_SHOW_FALLBACKS") != nullptr;
  std::map<char32_t, int> windowsUnspelled;
  std::map<char32_t, int> asciiUnspelled;
  std::printf("%-36s %12s %12s %12s\n", "page", "?-1250", "?-ascii", "undecodable");
  int windowsTotal = 0;
  int asciiTotal = 0;
  int undecodableTotal = 0;
  for (const auto& path : pages) {
    SCOPED_TRACE(path.filename().string());
    const std::string page = support::ReadFile(path);
    // The spellings are counted here, not the finding of the encoding: a page that is valid
    // UTF-8 is read as such, whatever it declares.
    const std::string_view header = IsUtf8(page) ? "utf-8" : "";
    const std::string decoded = DecodedPage(page, header);
    const int undecodable = CountOf(decoded, "\xEF\xBF\xBD");
    const int ownMarks = OwnQuestionMarks(decoded) + undecodable;
    const int windows =
        CountOf(Readable(page, header, HandheldCharset::kWindows1250), "?") - ownMarks;
    const int ascii = CountOf(Readable(page, header, HandheldCharset::kAscii), "?") - ownMarks;
    EXPECT_GE(windows, 0);
    EXPECT_GE(ascii, 0);
    std::printf("%-36s %12d %12d %12d\n", path.filename().string().c_str(), windows, ascii,
                undecodable);
    windowsTotal += windows;
    asciiTotal += ascii;
    undecodableTotal += undecodable;
    if (showRuns) {
      AddUnspelled(decoded, HandheldCharset::kWindows1250, windowsUnspelled);
      AddUnspelled(decoded, HandheldCharset::kAscii, asciiUnspelled);
    }
  }
  std::printf("%-36s %12d %12d %12d\n", "total", windowsTotal, asciiTotal, undecodableTotal);
  if (showRuns) {
    PrintUnspelled(windowsUnspelled, "windows-1250");
    PrintUnspelled(asciiUnspelled, "ascii");
  }
  EXPECT_LE(windowsTotal, kMostFallbacksWindows1250);
  EXPECT_LE(asciiTotal, kMostFallbacksAscii);
  EXPECT_GT(pages.size(), 40u);
}

}  // namespace
}  // namespace lumaret

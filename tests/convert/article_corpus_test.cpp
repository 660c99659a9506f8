// Article mode over the real pages of ../shared/corpus (skipped when that folder is absent),
// against tests/data/articles.tsv: the article's first sentence is in the first part the
// handheld gets, the boilerplate in no part, and a page without an article goes whole. Per page
// it prints the seconds the line (about 960 characters a second) takes to reach the first
// sentence, in reading mode alone and in article mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "convert/html.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret {
namespace {

class Notes : public ContentAnnouncer {
 public:
  void SendConverting() override {}
  void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
  void Notice(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// The text without tags and blanks (the rules and the spelling move blanks about), and where
// each of its bytes stands in text.
std::string Squeezed(std::string_view text, std::vector<std::size_t>* from = nullptr) {
  std::string out;
  bool inTag = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') inTag = true;
    if (!inTag && c != ' ' && c != '\t' && c != '\r' && c != '\n' &&
        static_cast<unsigned char>(c) != 0xA0) {
      out += c;
      if (from) from->push_back(i);
    }
    if (c == '>') inTag = false;
  }
  return out;
}

// Where in text the squeezed phrase starts, in bytes of text; npos when it is not there.
std::size_t Offset(std::string_view text, const std::string& phrase) {
  std::vector<std::size_t> from;
  const std::size_t at = Squeezed(text, &from).find(phrase);
  return at == std::string::npos ? at : from[at];
}

// A phrase of the table as the handheld's spelling writes it.
std::string AsHandheld(const std::string& phrase) {
  Document doc(phrase);
  static_cast<void>(MakeReadable(doc, "utf-8", HandheldCharset::kWindows1250));
  return Squeezed(doc.Doc());
}

TEST(ArticleCorpus, FirstSentenceComesFirstAndBoilerplateNever) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  std::istringstream table(support::ReadData("articles.tsv"));
  const PageModes article{false, true, kDefaultArticleMax};
  const ReadingSettings reading{true, HandheldCharset::kWindows1250};
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::string first;
    std::string boilerplate;
    std::getline(fields, name, '\t');
    std::getline(fields, first, '\t');
    std::getline(fields, boilerplate, '\t');
    SCOPED_TRACE(name);
    ++rows;
    const std::string page = support::ReadFile(support::CorpusFolder() / "html" / (name + ".html"));
    support::TempFolder work;
    Notes notes;
    Document whole(page);
    ASSERT_TRUE(
        PreprocessDoc(whole, notes, work.Prefix(), reading, {}, TextCut::kWhole, article).ok());
    ASSERT_EQ(notes.lines.size(), 1u);
    if (first == "-") {
      EXPECT_EQ(notes.lines[0], "ARTICLE: none found; the whole page is sent");
      continue;
    }
    EXPECT_TRUE(notes.lines[0].ends_with(" characters kept")) << notes.lines[0];
    Document part(page);
    ASSERT_TRUE(
        PreprocessDoc(part, notes, work.Prefix(), reading, {}, TextCut::kToLimit, article).ok());
    EXPECT_NE(Squeezed(part.Doc()).find(AsHandheld(first)), std::string::npos) << first;
    Document plain(page);
    ASSERT_TRUE(PreprocessDoc(plain, notes, work.Prefix(), reading, {}, TextCut::kWhole).ok());
    const auto seconds = [&](const std::string& text) {
      const std::size_t at = Offset(text, AsHandheld(first));
      return at == std::string::npos ? -1.0 : static_cast<double>(at) / 960;
    };
    std::printf("%-24s first sentence after %6.1f s, with article mode %5.1f s\n", name.c_str(),
                seconds(plain.Doc()), seconds(whole.Doc()));
    if (boilerplate != "-") {
      EXPECT_EQ(Squeezed(whole.Doc()).find(AsHandheld(boilerplate)), std::string::npos)
          << boilerplate;
    }
  }
  EXPECT_GE(rows, 25);
}

}  // namespace
}  // namespace lumaret

// Article mode over the real pages of ../shared/corpus (skipped when that folder is absent),
// against tests/data/articles.tsv: the article's first sentence is in the first part the
// handheld gets, the boilerplate in no part, and a page without an article goes whole. Per page
// it prints the seconds the line (about 960 characters a second) takes to reach the first
// sentence, in reading mode alone and in article mode, and, where the page marks its story
// (itemprop="articleBody" or <article>), the share of that element's visible words article mode
// sends: a measure, not a check, since such an element often holds more than the story. Lean
// mode over every corpus page: no word of the visible text is lost, and the median page the
// handheld gets is 30 % smaller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert/html.h"
#include "convert/html_tree.h"
#include "convert/lean.h"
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

// The words of what a browser shows of from (text outside the elements never shown and the
// head), less what the HTML rules delete with its content (buttons, maps, applets), escaped as
// lean writes text and spelled as the handheld gets it.
std::vector<std::string> VisibleWords(const GumboNode* from) {
  std::string text;
  std::vector<const GumboNode*> open = {from};
  while (!open.empty()) {
    const GumboNode* node = open.back();
    open.pop_back();
    if (NeverShown(node) || HeadClutter(node)) continue;
    if (node->type == GUMBO_NODE_ELEMENT &&
        (node->v.element.tag == GUMBO_TAG_BUTTON || node->v.element.tag == GUMBO_TAG_MAP ||
         node->v.element.tag == GUMBO_TAG_APPLET || node->v.element.tag == GUMBO_TAG_COLGROUP))
      continue;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
      for (const char* c = node->v.text.text; *c != '\0'; ++c) {
        if (*c == '&' || *c == '<' || *c == '>') {
          text += *c == '&' ? "&amp;" : *c == '<' ? "&lt;" : "&gt;";
        } else {
          text += *c;
        }
      }
      text += ' ';
    } else if (node->type == GUMBO_NODE_ELEMENT) {
      const GumboVector& children = node->v.element.children;
      for (unsigned i = children.length; i > 0; --i)
        open.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
  }
  Document doc(text);
  static_cast<void>(MakeReadable(doc, "utf-8", HandheldCharset::kWindows1250));
  std::vector<std::string> words;
  std::istringstream in(doc.Doc());
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> VisibleWords(const std::string& page) {
  const HtmlTree tree(DecodedPage(page, {}));
  return VisibleWords(tree.Root());
}

// The element the page itself marks as its story (itemprop="articleBody", else the first
// <article>), or nullptr.
const GumboNode* MarkedStory(const GumboNode* root) {
  const GumboNode* article = nullptr;
  std::vector<const GumboNode*> open = {root};
  while (!open.empty()) {
    const GumboNode* node = open.back();
    open.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    if (const char* prop = AttributeOf(node, "itemprop");
        prop && std::string(prop) == "articleBody")
      return node;
    if (article == nullptr && node->v.element.tag == GUMBO_TAG_ARTICLE) article = node;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = children.length; i > 0; --i)
      open.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
  return article;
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
    // Of the words of the story the page marks itself, those article mode sends.
    const HtmlTree tree(DecodedPage(page, {}));
    std::string kept = "-";
    if (const GumboNode* story = MarkedStory(tree.Root())) {
      const std::string shown = Squeezed(whole.Doc());
      const std::vector<std::string> words = VisibleWords(story);
      const auto found = std::ranges::count_if(
          words, [&](const std::string& word) { return shown.find(word) != std::string::npos; });
      if (!words.empty())
        kept = std::to_string(100 * found / static_cast<std::ptrdiff_t>(words.size())) + " %";
    }
    std::printf("%-24s first sentence after %6.1f s, with article mode %5.1f s; story kept %s\n",
                name.c_str(), seconds(plain.Doc()), seconds(whole.Doc()), kept.c_str());
    if (boilerplate != "-") {
      EXPECT_EQ(Squeezed(whole.Doc()).find(AsHandheld(boilerplate)), std::string::npos)
          << boilerplate;
    }
  }
  EXPECT_GE(rows, 25);
}

TEST(LeanCorpus, NoVisibleWordIsLostAndTheMedianPageIsAThirdSmaller) {
  LUMARET_SKIP_WITHOUT_CORPUS();
  const PageModes lean{true, false, kDefaultArticleMax};
  const ReadingSettings reading{true, HandheldCharset::kWindows1250};
  std::vector<std::size_t> before;
  std::vector<std::size_t> after;
  for (const auto& entry : std::filesystem::directory_iterator(support::CorpusFolder() / "html")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string page = support::ReadFile(entry.path());
    support::TempFolder work;
    Notes notes;
    Document plain(page);
    ASSERT_TRUE(PreprocessDoc(plain, notes, work.Prefix(), reading, {}, TextCut::kWhole).ok());
    Document leaned(page);
    ASSERT_TRUE(
        PreprocessDoc(leaned, notes, work.Prefix(), reading, {}, TextCut::kWhole, lean).ok());
    // A word the rules drop (a button's, say) or the spelling moves about is not lean's.
    const std::string shownBefore = Squeezed(plain.Doc());
    const std::string shown = Squeezed(leaned.Doc());
    std::size_t lost = 0;
    const std::vector<std::string> words = VisibleWords(page);
    for (const std::string& word : words) {
      if (shown.find(word) == std::string::npos && shownBefore.find(word) != std::string::npos) {
        if (lost++ < 3) ADD_FAILURE() << "lost: " << word;
      }
    }
    EXPECT_EQ(lost, 0u) << "of " << words.size() << " words";
    before.push_back(plain.Doc().size());
    after.push_back(leaned.Doc().size());
    std::printf(
        "%-32s %8zu bytes, lean %8zu (%3.0f %% less)\n", name.c_str(), before.back(), after.back(),
        100.0 - 100.0 * static_cast<double>(after.back()) / static_cast<double>(before.back()));
  }
  ASSERT_FALSE(before.empty());
  const auto median = [](std::vector<std::size_t> sizes) {
    std::sort(sizes.begin(), sizes.end());
    return static_cast<double>(sizes[sizes.size() / 2]);
  };
  // Both ways of counting: the median page's size, and the median of the pages' savings.
  const double fall = 1.0 - median(after) / median(before);
  std::vector<double> falls;
  for (std::size_t i = 0; i < before.size(); ++i)
    falls.push_back(1.0 - static_cast<double>(after[i]) / static_cast<double>(before[i]));
  std::sort(falls.begin(), falls.end());
  const double medianFall = falls[falls.size() / 2];
  std::printf("median page %.0f bytes, lean %.0f: %.1f %% less; median saving %.1f %%\n",
              median(before), median(after), 100.0 * fall, 100.0 * medianFall);
  EXPECT_GE(fall, 0.30);
  EXPECT_GE(medianFall, 0.30);
}

}  // namespace
}  // namespace lumaret

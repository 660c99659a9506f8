// Article mode over the real pages of ../shared/corpus (skipped when that folder is absent),
// against tests/data/articles.tsv: the article's first sentence is in the first part the
// handheld gets, the boilerplate in no part, a page without an article goes whole, and nothing
// of the article is lost. The article's words are the page's visible words (what lean keeps)
// from its first sentence to its last, a word being a run of letters and digits; article mode
// keeps one for each equal word of its output, so every word sent counts once, and must keep
// 95 % of them. Per page it prints that share and the seconds the line (about 960 characters a
// second) takes to reach the first sentence, in reading mode alone and in article mode. Lean
// mode over every corpus page: no word of the visible text is lost, and the median page the
// handheld gets is 30 % smaller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "convert/rules/html.h"
#include "convert/tree/article.h"
#include "convert/tree/html_tree.h"
#include "convert/tree/lean.h"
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

// Elements inside a line of text: a browser shows their text joined to the text beside them.
bool Inline(std::string_view tag) {
  static const std::unordered_set<std::string_view> inlines = {
      "a",    "abbr",   "b",      "bdi", "bdo", "big",  "cite", "code", "del",  "dfn",
      "em",   "font",   "i",      "ins", "kbd", "mark", "q",    "s",    "samp", "small",
      "span", "strike", "strong", "sub", "sup", "time", "tt",   "u",    "var",  "nobr"};
  return inlines.contains(tag);
}

// The words of text: its runs of letters and digits, a tag that is not inline ending one.
// Punctuation ends a word too, since the rules delete the line breaks of preformatted text.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words(1);
  const auto endWord = [&] {
    if (!words.back().empty()) words.emplace_back();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '<') {
      const std::size_t end = text.find('>', i);
      if (end == std::string_view::npos) break;
      std::size_t at = text[i + 1] == '/' ? i + 2 : i + 1;
      std::string name;
      for (; at < end && std::isalnum(static_cast<unsigned char>(text[at])); ++at)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
      if (!Inline(name)) endWord();
      i = end;
    } else if (std::isalnum(c) || (c >= 0x80 && c != 0xA0)) {
      words.back() += static_cast<char>(c);
    } else {
      endWord();
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += word;
  return joined;
}

// The words of what a browser shows of from (text outside the elements never shown and the
// head), less what the HTML rules delete with its content (buttons, maps, applets), escaped as
// lean writes text and spelled as the handheld gets it.
std::vector<std::string> VisibleWords(const GumboNode* from) {
  std::string text;
  // An element's children, then a blank after it unless it is inline.
  std::vector<std::pair<const GumboNode*, bool>> open = {{from, false}};
  while (!open.empty()) {
    const auto [node, closing] = open.back();
    open.pop_back();
    if (closing) {
      text += ' ';
      continue;
    }
    if (NeverShown(node) || HeadClutter(node)) continue;
    if (node->type == GUMBO_NODE_ELEMENT &&
        (node->v.element.tag == GUMBO_TAG_BUTTON || node->v.element.tag == GUMBO_TAG_MAP ||
         node->v.element.tag == GUMBO_TAG_APPLET || node->v.element.tag == GUMBO_TAG_COLGROUP))
      continue;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA ||
        node->type == GUMBO_NODE_WHITESPACE) {
      for (const char* c = node->v.text.text; *c != '\0'; ++c) {
        if (*c == '&' || *c == '<' || *c == '>') {
          text += *c == '&' ? "&amp;" : *c == '<' ? "&lt;" : "&gt;";
        } else {
          text += *c;
        }
      }
    } else if (node->type == GUMBO_NODE_ELEMENT) {
      if (!Inline(gumbo_normalized_tagname(node->v.element.tag))) {
        text += ' ';
        open.emplace_back(node, true);
      }
      const GumboVector& children = node->v.element.children;
      for (unsigned i = children.length; i > 0; --i)
        open.emplace_back(static_cast<const GumboNode*>(children.data[i - 1]), false);
    }
  }
  Document doc(text);
  static_cast<void>(MakeReadable(doc, "utf-8", HandheldCharset::kWindows1250));
  return Words(doc.Doc());
}

std::vector<std::string> VisibleWords(const std::string& page) {
  const HtmlTree tree(TextForParser(DecodePage(std::string(page), "").value().text),
                      kArticleReaders);
  return VisibleWords(tree.Root());
}

// The article among the page's words, from the word where the first sentence starts to the
// word where the last one ends; both sentences are given as their words joined. The last
// sentence is its first occurrence and the first sentence the nearest before it, since a
// teaser may repeat the opening higher up. Empty when either is not there.
std::vector<std::string> ArticleWords(const std::vector<std::string>& words,
                                      const std::string& first, const std::string& last) {
  std::string joined;
  std::vector<std::size_t> starts;
  for (const std::string& word : words) {
    starts.push_back(joined.size());
    joined += word;
  }
  const std::size_t end = joined.find(last);
  if (end == std::string::npos) return {};
  const std::size_t begin = joined.rfind(first, end);
  if (begin == std::string::npos) return {};
  const auto wordAt = [&](std::size_t at) {
    return std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
  };
  return {words.begin() + wordAt(begin), words.begin() + wordAt(end + last.size() - 1) + 1};
}

// How many of words text holds, each word of text standing for at most one of them.
std::size_t Kept(const std::vector<std::string>& words, std::string_view text) {
  std::unordered_map<std::string, std::size_t> shown;
  for (const std::string& word : Words(text)) ++shown[word];
  std::size_t kept = 0;
  for (const std::string& word : words) {
    const auto found = shown.find(word);
    if (found != shown.end() && found->second > 0) {
      --found->second;
      ++kept;
    }
  }
  return kept;
}

// The share of the article's words, in %, that article mode sends.
constexpr double kLeastKept = 95;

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
    std::string last;
    std::string boilerplate;
    std::string least;  // the share of the article's words to keep, in %, when not kLeastKept
    std::getline(fields, name, '\t');
    std::getline(fields, first, '\t');
    std::getline(fields, last, '\t');
    std::getline(fields, boilerplate, '\t');
    std::getline(fields, least, '\t');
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
    const std::vector<std::string> story = ArticleWords(
        VisibleWords(page), Joined(Words(AsHandheld(first))), Joined(Words(AsHandheld(last))));
    ASSERT_FALSE(story.empty()) << "no words from the first sentence to the last: " << last;
    const double kept =
        100.0 * static_cast<double>(Kept(story, whole.Doc())) / static_cast<double>(story.size());
    std::printf(
        "%-24s first sentence after %6.1f s, with article mode %5.1f s; %5.1f %% of %zu "
        "words kept\n",
        name.c_str(), seconds(plain.Doc()), seconds(whole.Doc()), kept, story.size());
    EXPECT_GE(kept, least.empty() ? kLeastKept : std::stod(least));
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

#include "convert/tree/page_modes.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "convert/limits.h"
#include "convert/tree/article.h"
#include "convert/tree/html_tree.h"
#include "convert/tree/lean.h"

namespace lumaret {
namespace {

// The parser's work on a tag grows with the elements open around it, so a page of a hundred
// thousand unclosed tags would take minutes. The openings less the closings bound how deep
// elements can nest; real pages stay below 3,000, and 20,000 costs half a second at most.
constexpr std::size_t kMaxUnclosedTags = 20000;

// The tree and its writers take some 400 bytes for each element, however few bytes its tag
// takes in the page, so a page of little but tags would need many times its size. Past a floor
// where that does not matter, a page is parsed only when that stays within 20 times its size.
constexpr std::size_t kElementBytes = 400;
constexpr std::size_t kMaxTreeFactor = 20;
constexpr std::size_t kTreeFloor = std::size_t{16} << 20;
// Both guards are a fast first check; the bound is the child's memory cap and time limit.

// One line of the child's answer: a line feed in it would end the line early.
std::string OneLine(std::string text) {
  std::ranges::replace(text, '\n', ' ');
  return text;
}

// The result as the child sends it back: the log line ended by a line feed, then "1" and the page
// when it was rewritten.
std::string Packed(const PageModesResult& result) {
  return OneLine(result.logLine) + '\n' + (result.rewritten ? "1" + result.page : "0");
}

PageModesResult Unpacked(std::string_view packed) {
  PageModesResult result;
  const std::size_t logEnd = packed.find('\n');
  if (logEnd == std::string_view::npos) return result;
  result.logLine = packed.substr(0, logEnd);
  result.rewritten = packed.substr(logEnd + 1, 1) == "1";
  if (result.rewritten) result.page = packed.substr(logEnd + 2);
  return result;
}

// The parse, the article's finding and the writing back, here, of text (UTF-8) from a page of
// fetchedSize bytes. mode begins every log line.
PageModesResult Rewrite(std::string_view text, std::size_t fetchedSize, const PageModes& modes,
                        const std::string& mode) {
  PageModesResult result;
  // One tree serves both modes: lean reads a part of what the article finder reads.
  std::string parserText = TextForParser(text);
  const ParserInput input(parserText, kArticleReaders);
  std::string().swap(parserText);  // the input holds what the parser needs of it
  if (input.UnclosedTags() > kMaxUnclosedTags) {
    result.logLine = mode + "the page leaves " + std::to_string(input.UnclosedTags()) +
                     " tags unclosed; the whole page is sent";
    return result;
  }
  if (const std::size_t tree = input.StartTags() * kElementBytes;
      tree > kTreeFloor && tree > kMaxTreeFactor * fetchedSize) {
    result.logLine = mode + "the page's " + std::to_string(input.StartTags()) +
                     " tags would take more than " + std::to_string(kMaxTreeFactor) +
                     " times its size to parse; the whole page is sent";
    return result;
  }
  const HtmlTree tree(input);
  if (modes.article) {
    if (std::optional<Article> article = FindArticle(tree, input.StructuredData())) {
      result.logLine = "ARTICLE: " + std::to_string(article->keptCharacters) + " of " +
                       std::to_string(article->pageCharacters) + " characters kept";
      result.page = std::move(article->page);
      result.rewritten = true;
    } else {
      result.logLine = "ARTICLE: none found; the whole page is sent";
    }
  }
  if (!result.rewritten) {
    result.page = LeanPage(tree);
    result.rewritten = true;
  }
  if (result.page.size() > kMaxGrowth * fetchedSize + kGrowthAllowance) {
    result.logLine = mode + "the page written back would be " + std::to_string(result.page.size()) +
                     " bytes, more than " + std::to_string(kMaxGrowth) +
                     " times its size; sent in reading mode";
    result.page.clear();
    result.rewritten = false;
  }
  return result;
}

// What the child is given: "a" (article) or "l" (lean), the page's size as fetched in decimal and
// a line feed, then the decoded page.
std::string Request(const DecodedPage& page, const PageModes& modes) {
  std::string request = modes.article ? "a" : "l";
  request.append(std::to_string(page.fetchedSize)).append("\n").append(page.text);
  return request;
}

std::string RewriteInChild(std::string_view request) {
  PageModes modes;
  modes.article = request.front() == 'a';
  modes.lean = !modes.article;
  const std::size_t lineEnd = request.find('\n');
  std::size_t fetchedSize = 0;
  std::from_chars(request.data() + 1, request.data() + lineEnd, fetchedSize);
  return Packed(Rewrite(request.substr(lineEnd + 1), fetchedSize, modes,
                        modes.article ? "ARTICLE: " : "LEAN: "));
}

std::string_view CostOf(ChildEnd end) {
  switch (end) {
    case ChildEnd::kMemory:
      return "memory";
    case ChildEnd::kTime:
      return "time";
    default:
      return "failure";
  }
}

}  // namespace

PageModesResult ApplyPageModes(const DecodedPage& page, const PageModes& modes,
                               ProcessRunner* runner) {
  PageModesResult result;
  if (!modes.any()) return result;
  const std::string mode = modes.article ? "ARTICLE: " : "LEAN: ";
  if (page.fetchedSize > modes.articleMax) {
    result.logLine = mode + "the page's " + std::to_string(page.fetchedSize) +
                     " bytes are more than article_max=" + std::to_string(modes.articleMax) +
                     "; the whole page is sent";
    return result;
  }
  if (page.cut) {
    result.logLine = mode + "the page decodes to more than " + std::to_string(kMaxProcessedCopy) +
                     " bytes; the whole page is sent";
    return result;
  }
  if (runner == nullptr) return Rewrite(page.text, page.fetchedSize, modes, mode);
  const ChildOutcome outcome =
      runner->RunBounded(&RewriteInChild, Request(page, modes), {modes.treeMemory, modes.treeTime});
  switch (outcome.end) {
    case ChildEnd::kDone:
      return Unpacked(outcome.result);
    case ChildEnd::kStopped:
      result.stopped = true;
      return result;
    default:
      result.logLine = mode + "the page is too costly to parse (" +
                       std::string(CostOf(outcome.end)) + "); sent in reading mode";
      return result;
  }
}

}  // namespace lumaret

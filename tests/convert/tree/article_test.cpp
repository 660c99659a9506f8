// The article extraction on its own, on pages small enough to show one choice each, and over
// the hand-written pages of tests/data/articles/ against tests/data/article-cases.tsv.
#include "convert/tree/article.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/tree/html_tree.h"
#include "convert/tree/parser_input.h"
#include "support/data.h"

namespace lumaret {
namespace {

std::string Paragraphs(const std::string& topic) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    text += "<p>The " + topic + " was discussed at length, with figures, dates and names, by the " +
            "council, the harbour master and the people who live along the quay, who said so.</p>";
  }
  return text;
}

// A story cut into sections with a picture between them, as newspapers write it: the picture's
// caption goes with the story even when the whole figure is one link to a larger view, while a
// list of links between the sections does not.
TEST(Article, WhatLiesBetweenTheStorysSectionsGoesWithIt) {
  const std::string page =
      "<html><head><title>Cranes</title></head><body><div id=\"main\">"
      "<div class=\"body-text\">" +
      Paragraphs("crane") +
      "</div>"
      "<div class=\"body-image\"><a href=\"/big.jpg\"><img src=\"/small.jpg\">"
      "<span>The cranes at dawn, seen from the pier</span></a></div>"
      "<div class=\"body-links\"><ul><li><a href=\"/1\">Lighthouse sold to a baker</a>"
      "<li><a href=\"/2\">Ferry timetable for the winter months</a></ul></div>"
      "<div class=\"body-text\">" +
      Paragraphs("footbridge") +
      "</div></div>"
      "<div class=\"body-text\"><a href=\"/3\">Most read this week</a></div></body></html>";
  const auto article = FindArticle(HtmlTree(page, kArticleReaders));
  ASSERT_TRUE(article.has_value());
  for (const char* kept : {"The crane was", "The cranes at dawn", "The footbridge was"})
    EXPECT_NE(article->page.find(kept), std::string::npos) << kept << "\n" << article->page;
  for (const char* dropped : {"Lighthouse sold", "Ferry timetable", "Most read"})
    EXPECT_EQ(article->page.find(dropped), std::string::npos) << dropped << "\n" << article->page;
}

std::vector<std::string> Phrases(const std::string& field) {
  std::vector<std::string> phrases;
  if (field == "-") return phrases;
  for (std::size_t at = 0;;) {
    const std::size_t end = field.find(" | ", at);
    phrases.push_back(field.substr(at, end - at));
    if (end == std::string::npos) return phrases;
    at = end + 3;
  }
}

TEST(Article, HandWrittenPagesHoldWhatTheirRowSays) {
  std::istringstream table(support::ReadData("article-cases.tsv"));
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::string kept;
    std::string dropped;
    std::getline(fields, name, '\t');
    std::getline(fields, kept, '\t');
    std::getline(fields, dropped, '\t');
    SCOPED_TRACE(name);
    ++rows;
    // Built as the page modes build it, so that the page's structured data is read too.
    const std::string page = support::ReadData("articles/" + name + ".html");
    const ParserInput input(page, kArticleReaders);
    const auto article = FindArticle(HtmlTree(input), input.StructuredData());
    if (!article.has_value()) {
      ADD_FAILURE() << "no article found";
      continue;
    }
    for (const std::string& phrase : Phrases(kept))
      EXPECT_NE(article->page.find(phrase), std::string::npos) << phrase << "\n" << article->page;
    for (const std::string& phrase : Phrases(dropped))
      EXPECT_EQ(article->page.find(phrase), std::string::npos) << phrase << "\n" << article->page;
  }
  EXPECT_GE(rows, 11);
}

}  // namespace
}  // namespace lumaret

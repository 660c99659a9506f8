// The rewriting primitives written literally as their definitions read: find, splice the buffer,
// move the search position, repeat. Quadratic and slow on purpose; tests and the fuzz target
// compare the one-pass primitives and the rule skipping of the simplifier against it.
#pragma once

#include <string>
#include <string_view>

#include "common/text8.h"
#include "convert/rules/document.h"
#include "convert/rules/html.h"
#include "convert/rules/html_rules.h"
#include "convert/rules/transliteration.h"

namespace lumaret::step_by_step {

inline std::size_t Find(const std::string& doc, std::string_view text, std::size_t from,
                        bool folded = true) {
  for (std::size_t at = from; at + text.size() <= doc.size(); ++at) {
    const std::string_view here(doc.data() + at, text.size());
    if (folded ? EqualsFolded(here, text) : here == text) return at;
  }
  return std::string::npos;
}

inline void ReplaceText(std::string& doc, std::string_view Before, std::string_view After,
                        bool folded = true) {
  std::size_t position = 0;
  for (std::size_t at; (at = Find(doc, Before, position, folded)) != std::string::npos;) {
    doc = doc.substr(0, at) + std::string(After) + doc.substr(at + Before.size());
    position = at + After.size();
  }
}

inline void RemoveElem(std::string& doc, std::string_view What, bool TwoSided) {
  const std::string marker = What == "!--" ? "-->"
                             : TwoSided    ? "</" + std::string(What) + ">"
                                           : ">";
  const std::string opening = "<" + std::string(What);
  std::size_t position = 0;
  for (std::size_t at; (at = Find(doc, opening, position)) != std::string::npos;) {
    const std::size_t end = Find(doc, marker, at);
    if (end == std::string::npos) return;
    doc.erase(at, end + marker.size() - at);
    position = at;
  }
}

inline void UnTag(std::string& doc, std::string_view What) {
  RemoveElem(doc, What, false);
  ReplaceText(doc, "</" + std::string(What) + ">", "");
}

inline void CollectSpaces(std::string& doc) {
  while (!doc.empty() && doc.front() == ' ') doc.erase(0, 1);
  while (!doc.empty() && doc.back() == ' ') doc.pop_back();
  for (std::size_t at = doc.find(' '); at != std::string::npos; at = doc.find(' ', at + 1)) {
    std::size_t run = 1;
    while (at + run < doc.size() && doc[at + run] == ' ') ++run;
    doc.erase(at + 1, run - 1);
  }
}

inline void ApplyHtmlRule(std::string& doc, const HtmlRule& rule) {
  switch (rule.kind) {
    case HtmlRuleKind::kRemoveElem:
      RemoveElem(doc, rule.text, rule.TwoSided);
      break;
    case HtmlRuleKind::kUnTag:
      UnTag(doc, rule.text);
      break;
    case HtmlRuleKind::kReplaceText:
      ReplaceText(doc, rule.text, rule.After);
      break;
  }
}

// Steps 2 to 5 of the conversion, every rule run, with the literal primitives (the
// transliteration through the one-pass ones, which the tests compare on their own).
inline std::string Simplify(std::string doc) {
  CollectSpaces(doc);
  ReplaceText(doc, "\r", "");
  ReplaceText(doc, "\n", "");
  ReplaceText(doc, "\t", "");
  for (const HtmlRule& rule : kHtmlRules) ApplyHtmlRule(doc, rule);
  Document rest(std::move(doc));
  Transliterate(rest);
  return rest.Doc();
}

// The same with the one-pass primitives and no rule skipped.
inline std::string SimplifyEveryRule(std::string text) {
  Document doc(std::move(text));
  doc.CollectSpaces();
  doc.ReplaceText("\r", "");
  doc.ReplaceText("\n", "");
  doc.ReplaceText("\t", "");
  for (const HtmlRule& rule : kHtmlRules) lumaret::ApplyHtmlRule(doc, rule);
  Transliterate(doc);
  return doc.Doc();
}

}  // namespace lumaret::step_by_step

// The fixed, ordered list of the HTML simplifier: 126 rules, each a call of one rewriting
// primitive (convert/document.h). The list is data; html.cpp applies it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lumaret {

enum class HtmlRuleKind { kRemoveElem, kUnTag, kReplaceText };

struct HtmlRule {
  HtmlRuleKind kind;
  std::string_view text;   // What of RemoveElem and UnTag, Before of ReplaceText
  bool TwoSided;           // RemoveElem only
  std::string_view After;  // ReplaceText only
};

inline constexpr std::size_t kHtmlRuleCount = 126;

extern const std::array<HtmlRule, kHtmlRuleCount> kHtmlRules;

}  // namespace lumaret

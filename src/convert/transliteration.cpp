#include "convert/transliteration.h"

#include <array>
#include <string_view>

namespace lumaret {
namespace {

enum class Case { kIgnored, kExact };

struct TransliterationRule {
  int number;
  std::string_view Before;
  std::string_view After;
  Case match;
};

// In order: the UTF-8 pairs first (as bytes, so their Windows-1250 case partners match too),
// then the named references in exact case (so each capital reference gives the capital form),
// the decimal references, and last "&nbsp;": a no-break space made after a byte C5 must not
// form the pair of rule 4.
// One row per rule.
// clang-format off
constexpr std::array<TransliterationRule, 19> kTransliterationRules = {{
    {1, "\xC4\x8D", "cx", Case::kIgnored},
    {2, "\xC4\x8C", "Cx", Case::kIgnored},
    {3, "\xC5\xA1", "sx", Case::kIgnored},
    {4, "\xC5\xA0", "Sx", Case::kIgnored},
    {5, "\xC5\xBE", "zx", Case::kIgnored},
    {6, "\xC5\xBD", "Zx", Case::kIgnored},
    {7, "&ccaron;", "cx", Case::kExact},
    {8, "&Ccaron;", "Cx", Case::kExact},
    {9, "&scaron;", "sx", Case::kExact},
    {10, "&Scaron;", "Sx", Case::kExact},
    {11, "&zcaron;", "zx", Case::kExact},
    {12, "&Zcaron;", "Zx", Case::kExact},
    {13, "&#268;", "Cx", Case::kIgnored},
    {14, "&#269;", "cx", Case::kIgnored},
    {15, "&#352;", "Sx", Case::kIgnored},
    {16, "&#353;", "sx", Case::kIgnored},
    {17, "&#381;", "Zx", Case::kIgnored},
    {18, "&#382;", "zx", Case::kIgnored},
    {19, "&nbsp;", "\xA0", Case::kIgnored},
}};
// clang-format on

}  // namespace

void Transliterate(Document& doc) {
  for (const TransliterationRule& rule : kTransliterationRules) {
    if (rule.match == Case::kExact) {
      doc.ReplaceTextExactCase(rule.Before, rule.After);
    } else {
      doc.ReplaceText(rule.Before, rule.After);
    }
  }
}

}  // namespace lumaret

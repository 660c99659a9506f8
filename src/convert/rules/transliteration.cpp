#include "convert/rules/transliteration.h"

#include <array>
#include <string_view>

namespace lumaret {
namespace {

enum class Case { kIgnored, kExact };

struct TransliterationRule {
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
    {"\xC4\x8D", "cx", Case::kIgnored},
    {"\xC4\x8C", "Cx", Case::kIgnored},
    {"\xC5\xA1", "sx", Case::kIgnored},
    {"\xC5\xA0", "Sx", Case::kIgnored},
    {"\xC5\xBE", "zx", Case::kIgnored},
    {"\xC5\xBD", "Zx", Case::kIgnored},
    {"&ccaron;", "cx", Case::kExact},
    {"&Ccaron;", "Cx", Case::kExact},
    {"&scaron;", "sx", Case::kExact},
    {"&Scaron;", "Sx", Case::kExact},
    {"&zcaron;", "zx", Case::kExact},
    {"&Zcaron;", "Zx", Case::kExact},
    {"&#268;", "Cx", Case::kIgnored},
    {"&#269;", "cx", Case::kIgnored},
    {"&#352;", "Sx", Case::kIgnored},
    {"&#353;", "sx", Case::kIgnored},
    {"&#381;", "Zx", Case::kIgnored},
    {"&#382;", "zx", Case::kIgnored},
    {"&nbsp;", "\xA0", Case::kIgnored},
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

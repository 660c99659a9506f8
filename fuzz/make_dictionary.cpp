// make_fuzz_dictionary FILE: writes the libFuzzer dictionary of the preprocess target from the
// rule table itself, so that every rule's search text is an entry: "<" and the name of each
// element rule, with its closing tag when the rule looks for one, and the text each replacement
// looks for. Built and run by the fuzz build; the table stays the one place the texts are written.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "convert/rules/html_rules.h"

namespace {

// A dictionary entry: the bytes in double quotes, with \ " and every byte outside printable
// ASCII written as \xNN.
std::string Entry(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"' || byte < 0x20 || byte > 0x7e) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_dictionary FILE\n");
    return 2;
  }
  std::set<std::string> texts;
  for (const lumaret::HtmlRule& rule : lumaret::kHtmlRules) {
    const std::string name(rule.text);
    switch (rule.kind) {
      case lumaret::HtmlRuleKind::kRemoveElem:
        texts.insert("<" + name);
        if (rule.TwoSided) texts.insert("</" + name + ">");
        break;
      case lumaret::HtmlRuleKind::kUnTag:
        texts.insert("<" + name);
        texts.insert("</" + name + ">");
        break;
      case lumaret::HtmlRuleKind::kReplaceText:
        texts.insert(name);
        break;
    }
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "# The search texts of the HTML rules, made from the rule table by "
         "make_fuzz_dictionary.\n";
  for (const std::string& text : texts) out << Entry(text) << "\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_fuzz_dictionary: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// The rewriting primitives with arbitrary search texts, replacements and pages, compared byte for
// byte with their literal step-by-step definitions. Input: one byte choosing the primitive, a
// length byte and the search text (or tag name), a length byte and the replacement, then the page.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/rules/document.h"
#include "convert/rules/step_by_step.h"

namespace {

// Takes a length byte and that many bytes (fewer when the input ends).
std::string_view Take(std::string_view& input) {
  if (input.empty()) return {};
  const std::size_t length =
      std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 16, input.size() - 1);
  const std::string_view piece = input.substr(1, length);
  input.remove_prefix(1 + length);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty() || size > 4096) return 0;
  const int choice = static_cast<unsigned char>(input[0]) % 6;
  input.remove_prefix(1);
  const std::string text(Take(input));
  const std::string after(Take(input));
  const std::string page(input);

  lumaret::Document doc(page);
  std::string literal = page;
  switch (choice) {
    case 0:
      if (text.empty()) return 0;
      doc.ReplaceText(text, after);
      lumaret::step_by_step::ReplaceText(literal, text, after);
      break;
    case 1:
      if (text.empty()) return 0;
      doc.ReplaceTextExactCase(text, after);
      lumaret::step_by_step::ReplaceText(literal, text, after, false);
      break;
    case 2:
    case 3:
      doc.RemoveElem(text, choice == 3);
      lumaret::step_by_step::RemoveElem(literal, text, choice == 3);
      break;
    case 4:
      doc.UnTag(text);
      lumaret::step_by_step::UnTag(literal, text);
      break;
    default:
      doc.CollectSpaces();
      lumaret::step_by_step::CollectSpaces(literal);
      break;
  }
  if (doc.Doc() != literal) {
    std::fprintf(stderr, "document_fuzzer: primitive %d differs from its definition\n", choice);
    std::abort();
  }
  return 0;
}

// Arbitrary bytes as a page for the HTML lexer. What must always hold: no crash; every token
// starts where the last one ended and is not empty; the tokens' spans joined are the page byte
// for byte; every attribute lies inside its tag; decoding an attribute value never fails.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/text/html_lexer.h"
#include "fuzz_support.h"

namespace {

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("html_lexer_fuzzer", condition, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  lumaret::HtmlLexer lexer(page);
  lumaret::HtmlToken token;
  std::string joined;
  std::size_t at = 0;
  while (lexer.Next(token)) {
    Check(token.begin == at, "a token does not start where the last one ended");
    Check(token.end > token.begin && token.end <= page.size(), "an empty or overlong token");
    if (token.attributes != nullptr) {
      for (const lumaret::HtmlAttribute& attribute : *token.attributes) {
        Check(attribute.begin >= token.begin && attribute.end <= token.end,
              "an attribute outside its tag");
        (void)attribute.Decoded();
      }
    }
    joined.append(page.substr(token.begin, token.end - token.begin));
    at = token.end;
  }
  Check(joined == page, "the tokens do not join into the page");
  return 0;
}

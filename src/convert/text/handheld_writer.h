// Writing content for the handheld: a character the charset has is its byte, any other is
// spelled in Latin letters by ICU's transliterators and a few ICU rules of our own (symbols,
// Chinese and Japanese punctuation, letters Any-Latin leaves). Romanised text stands apart by a
// blank from Latin letters and digits; ideographs lose their tone marks. Spellings are
// remembered (spelling_cache.h); a link's characters beyond ASCII are percent-encoded
// (link_encoding.h). For one thread at a time.
#pragma once

#include <unicode/uversion.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class UnicodeString;
U_NAMESPACE_END

#include "convert/text/handheld_charset.h"

namespace lumaret {

// Where a character of content stands.
struct Place {
  char quote = 0;     // the quote that ends the attribute value it stands in; 0 outside one
  bool link = false;  // in the value of href, src or action
};

struct Spellings;

// Makes the transliterators, with the data of every script Any-Latin knows, and the code page
// table now rather than for the first page that needs them (that takes about 0.15 s).
void PrepareSpellings();

class HandheldWriter {
 public:
  HandheldWriter(HandheldCharset charset, std::string& out);

  // A raw ASCII character of the page: markup or plain text, copied as it is.
  void Markup(char c) {
    Flush();
    if (m_out.size() == m_romanisedEnd) SetApartFrom(c);
    m_out += c;
  }

  // A span of raw ASCII characters.
  void Markup(std::string_view span) {
    Flush();
    if (!span.empty() && m_out.size() == m_romanisedEnd) SetApartFrom(span.front());
    m_out.append(span);
  }

  // A character of content, from the page or from a reference; a control (IsDroppedControl)
  // is dropped.
  void Character(char32_t c, Place place);

  void Finish() { Flush(); }

 private:
  void Escape(char c, char quote);
  std::optional<std::string_view> Direct(char32_t c) const;
  void Ideograph(char32_t c, char quote);
  void Append(const std::string& spelled, char quote);
  void Romanised(const std::string& spelled, char quote);
  void SetApartFrom(char next);
  void Flush() {
    if (!m_run.empty()) SpellRun();
  }
  void SpellRun();
  std::string Spelled(const icu::UnicodeString& latin);
  void AppendSpelled(char32_t c, std::string& spelled, bool mayTransliterate);
  std::string AsciiForm(char32_t c);

  const HandheldCharset m_charset;
  std::string& m_out;
  std::u16string m_run;
  char m_runQuote = 0;
  Spellings& m_spellings;
  // m_out's size after the last ideograph, which the iteration mark repeats.
  std::size_t m_afterIdeograph = 0;
  char32_t m_lastIdeograph = 0;
  // m_out's size after romanised text that ends in a letter or digit.
  std::size_t m_romanisedEnd = std::string::npos;
};

}  // namespace lumaret

// Writing content for the handheld: a character the charset has is its byte, any other is
// spelled in Latin letters by ICU's transliterators. Characters the charset lacks are collected
// into runs and spelled a run at a time, so that a transliterator sees whole words; spellings
// are remembered for the life of the process, one set per charset. For one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "convert/reading.h"

namespace lumaret {

// Where a character of content stands.
struct Place {
  char quote = 0;     // the quote that ends the attribute value it stands in; 0 outside one
  bool link = false;  // in the value of href, src or action
};

struct Spellings;

class HandheldWriter {
 public:
  HandheldWriter(HandheldCharset charset, std::string& out);

  // A raw ASCII character of the page: markup or plain text, copied as it is.
  void Markup(char c) {
    Flush();
    m_out += c;
  }

  // A span of raw ASCII characters.
  void Markup(std::string_view span) {
    Flush();
    m_out.append(span);
  }

  // A character of content, from the page or from a reference.
  void Character(char32_t c, Place place);

  void Finish() { Flush(); }

 private:
  void Escape(char c, char quote);
  void PercentEncoded(char32_t c);
  std::optional<std::string_view> Direct(char32_t c) const;
  void Ideograph(char32_t c, char quote);
  void Append(const std::string& spelled, char quote);
  void Flush() {
    if (!m_run.empty()) SpellRun();
  }
  void SpellRun();
  std::string Spell(const std::u16string& run);
  void AppendSpelled(char32_t c, std::string& spelled, bool mayTransliterate);
  std::string AsciiForm(char32_t c);

  const HandheldCharset m_charset;
  std::string& m_out;
  std::u16string m_run;
  char m_runQuote = 0;
  Spellings& m_spellings;
  std::size_t m_afterIdeograph = 0;
};

}  // namespace lumaret

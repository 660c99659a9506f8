// The one escaper of text that is put into a page (the failure page, reading mode's and lean's
// writers): "<", ">" and "&" always become references, so the text never becomes markup; a quote
// only where it would end an attribute value quoted with it ('"' as "&quot;", "'" as "&#39;").
// Every other byte passes as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumaret {

// quote: the character that quotes the attribute value c goes into; 0 in text between tags.
inline void AppendHtmlEscaped(std::string& out, char c, char quote = 0) {
  switch (c) {
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '&':
      out += "&amp;";
      return;
    default:
      if (c == quote && c != 0) {
        out += c == '"' ? "&quot;" : "&#39;";
        return;
      }
      out += c;
  }
}

inline void AppendHtmlEscaped(std::string& out, std::string_view text, char quote = 0) {
  std::size_t passed = 0;  // where the bytes that pass as they are start
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '<' && c != '>' && c != '&' && (c != quote || quote == 0)) continue;
    out.append(text.substr(passed, i - passed));
    AppendHtmlEscaped(out, c, quote);
    passed = i + 1;
  }
  out.append(text.substr(passed));
}

// Text of Lumaret's own that quotes outside bytes (a URL, a reason): escaped as for a
// '"'-quoted value wherever it stands, and with control bytes as "?", which would only garble the
// handheld's page.
inline void AppendQuotedText(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      out += '?';
    } else {
      AppendHtmlEscaped(out, c, '"');
    }
  }
}

}  // namespace lumaret

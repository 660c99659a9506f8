// Conventions of this file:
// - Positions are 0-based offsets into the page; a token's span is [begin, end).
// - The states follow the HTML standard's tokenizer where they decide what is a tag: a "<" opens
//   a tag only before an ASCII letter ("</" before a letter for an end tag); "<!" and "<?" open
//   a comment, a doctype or a bogus comment that ends at the first ">"; attribute values in
//   quotes run to the same quote, whatever else they hold.
// - Where the standard drops what it reads (a tag the page ends inside, "</>"), the bytes still
//   form a token, so that the page can be joined back.
// - Script data is read as plain raw text, without the standard's "<!--" escapes: a "</script"
//   ends it wherever it stands.
#include "convert/text/html_lexer.h"

#include <array>

#include "common/ascii.h"
#include "common/text8.h"
#include "convert/text/char_refs.h"

namespace lumaret {
namespace {

bool IsTagNameEnd(char c) { return IsSpace(Code(c)) || c == '/' || c == '>'; }

}  // namespace

bool IsLinkAttribute(std::string_view name) {
  return EqualsFolded(name, "href") || EqualsFolded(name, "src") || EqualsFolded(name, "action");
}

std::string HtmlAttribute::Decoded() const {
  std::string decoded;
  AppendDecoded(value, ReferencePlace::kAttribute, decoded);
  return decoded;
}

bool HtmlToken::IsTag(std::string_view tagName) const {
  return IsTag() && EqualsFolded(name, tagName);
}

const HtmlAttribute* HtmlToken::Attribute(std::string_view attributeName) const {
  if (attributes == nullptr) return nullptr;
  for (const HtmlAttribute& attribute : *attributes) {
    if (EqualsFolded(attribute.name, attributeName)) return &attribute;
  }
  return nullptr;
}

bool HtmlLexer::Next(HtmlToken& token) {
  if (m_at >= m_page.size()) return false;
  token = HtmlToken{};
  token.begin = m_at;
  if (!m_rawTextElement.empty()) {
    ReadRawText(token);
    if (token.end > token.begin) return true;
    token.begin = m_at;  // an empty content: go on with the end tag
  }
  const std::string_view rest = m_page.substr(m_at);
  if (rest[0] == '<' && rest.size() > 1) {
    const char next = rest[1];
    if (IsAsciiLetter(Code(next)) ||
        (next == '/' && rest.size() > 2 && IsAsciiLetter(Code(rest[2])))) {
      ReadTag(token);
      return true;
    }
    if (next == '!') {
      if (rest.starts_with("<!--")) {
        ReadComment(token);
      } else if (EqualsFolded(rest.substr(0, 9), "<!doctype")) {
        ReadUntilGreater(token, HtmlTokenKind::kDoctype);
      } else {
        ReadUntilGreater(token, HtmlTokenKind::kComment);
      }
      return true;
    }
    if (next == '?' || next == '/') {
      ReadUntilGreater(token, HtmlTokenKind::kComment);
      return true;
    }
  }
  // Text up to the next "<" that can open something; a "<" that cannot is text.
  std::size_t end = m_at + 1;
  for (;;) {
    end = m_page.find('<', end);
    if (end == std::string_view::npos || end + 1 >= m_page.size()) {
      end = m_page.size();
      break;
    }
    const char next = m_page[end + 1];
    if (IsAsciiLetter(Code(next)) || next == '!' || next == '?' || next == '/') break;
    ++end;
  }
  token.kind = HtmlTokenKind::kText;
  token.end = m_at = end;
  return true;
}

void HtmlLexer::ReadTag(HtmlToken& token) {
  const std::string_view page = m_page;
  std::size_t at = m_at + 1;
  token.kind = HtmlTokenKind::kStartTag;
  if (page[at] == '/') {
    token.kind = HtmlTokenKind::kEndTag;
    ++at;
  }
  const std::size_t nameStart = at;
  while (at < page.size() && !IsTagNameEnd(page[at])) ++at;
  token.name = page.substr(nameStart, at - nameStart);
  m_attributes.clear();
  token.attributes = &m_attributes;
  token.closed = false;
  while (at < page.size()) {
    const char c = page[at];
    if (IsSpace(Code(c))) {
      ++at;
      continue;
    }
    if (c == '>') {
      token.closed = true;
      ++at;
      break;
    }
    if (c == '/') {
      ++at;
      token.selfClosing = at < page.size() && page[at] == '>';
      continue;
    }
    // An attribute name; a "=" first is part of it, as the standard reads it.
    HtmlAttribute attribute;
    attribute.begin = at;
    ++at;
    while (at < page.size() && !IsTagNameEnd(page[at]) && page[at] != '=') ++at;
    attribute.name = page.substr(attribute.begin, at - attribute.begin);
    std::size_t afterName = at;
    while (afterName < page.size() && IsSpace(Code(page[afterName]))) ++afterName;
    if (afterName < page.size() && page[afterName] == '=') {
      at = afterName + 1;
      while (at < page.size() && IsSpace(Code(page[at]))) ++at;
      if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
        attribute.quote = page[at];
        const std::size_t close = page.find(attribute.quote, at + 1);
        const std::size_t valueEnd = close == std::string_view::npos ? page.size() : close;
        attribute.value = page.substr(at + 1, valueEnd - at - 1);
        at = close == std::string_view::npos ? page.size() : close + 1;
      } else {
        const std::size_t valueStart = at;
        while (at < page.size() && !IsSpace(Code(page[at])) && page[at] != '>') ++at;
        attribute.value = page.substr(valueStart, at - valueStart);
      }
    }
    attribute.end = at;
    m_attributes.push_back(attribute);
  }
  token.end = m_at = at;
  if (token.closed && token.kind == HtmlTokenKind::kStartTag) {
    for (const std::string_view element : kRawTextElements) {
      if (EqualsFolded(token.name, element)) m_rawTextElement = element;
    }
  }
}

void HtmlLexer::ReadComment(HtmlToken& token) {
  token.kind = HtmlTokenKind::kComment;
  // "<!-->" and "<!--->" are whole comments; else the first "-->" or "--!>" ends it.
  const std::size_t bodyStart = m_at + 4;
  std::size_t end = std::string_view::npos;
  if (m_page.substr(bodyStart, 1) == ">") {
    end = bodyStart + 1;
  } else if (m_page.substr(bodyStart, 2) == "->") {
    end = bodyStart + 2;
  } else {
    for (std::size_t at = m_page.find("--", bodyStart); at != std::string_view::npos;
         at = m_page.find("--", at + 1)) {
      if (m_page.substr(at + 2, 1) == ">") {
        end = at + 3;
        break;
      }
      if (m_page.substr(at + 2, 2) == "!>") {
        end = at + 4;
        break;
      }
    }
  }
  token.closed = end != std::string_view::npos;
  token.end = m_at = token.closed ? end : m_page.size();
}

void HtmlLexer::ReadUntilGreater(HtmlToken& token, HtmlTokenKind kind) {
  token.kind = kind;
  const std::size_t close = m_page.find('>', m_at + 1);
  token.closed = close != std::string_view::npos;
  token.end = m_at = token.closed ? close + 1 : m_page.size();
}

void HtmlLexer::ReadRawText(HtmlToken& token) {
  token.kind = HtmlTokenKind::kRawText;
  token.name = m_rawTextElement;
  std::size_t end = m_page.size();
  for (std::size_t at = m_page.find("</", m_at); at != std::string_view::npos;
       at = m_page.find("</", at + 2)) {
    const std::size_t after = at + 2 + m_rawTextElement.size();
    if (EqualsFolded(m_page.substr(at + 2, m_rawTextElement.size()), m_rawTextElement) &&
        after < m_page.size() && IsTagNameEnd(m_page[after])) {
      end = at;
      break;
    }
  }
  m_rawTextElement = {};
  token.end = m_at = end;
}

}  // namespace lumaret

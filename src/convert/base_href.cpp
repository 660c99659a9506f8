// One left-to-right scan over the raw page. Names compare through the shared case folding;
// attribute syntax is HTML's: a name, optionally "=" and a value in double quotes, single quotes
// or unquoted up to white space or ">".
#include "convert/base_href.h"

#include <array>

#include "common/text8.h"

namespace lumaret {
namespace {

// Elements whose text is not markup: a "<base" inside them is no element.
constexpr std::array<std::string_view, 4> kRawTextElements = {"script", "style", "title",
                                                              "textarea"};

struct Reference {
  std::string_view name;
  char character;
};
constexpr std::array<Reference, 5> kReferences = {{
    {"amp", '&'},
    {"quot", '"'},
    {"apos", '\''},
    {"lt", '<'},
    {"gt", '>'},
}};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsNameEnd(char c) { return IsSpace(c) || c == '/' || c == '>'; }

std::size_t FindFolded(std::string_view text, std::string_view what, std::size_t from) {
  for (std::size_t at = text.find('<', from); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (EqualsFolded(text.substr(at, what.size()), what)) return at;
  }
  return std::string_view::npos;
}

// The tag name that starts at page[at] ("<" excluded), as far as name characters go.
std::string_view TagName(std::string_view page, std::size_t at) {
  std::size_t end = at;
  while (end < page.size() && !IsNameEnd(page[end])) ++end;
  return page.substr(at, end - at);
}

// "&name;" or "&#N;" / "&#xN;" at text[at] decoded into out; false when it is none of those
// (an ASCII character only).
bool DecodeReference(std::string_view text, std::size_t& at, std::string& out) {
  const std::size_t semicolon = text.find(';', at);
  if (semicolon == std::string_view::npos || semicolon - at > 8) return false;
  const std::string_view body = text.substr(at + 1, semicolon - at - 1);
  for (const Reference& reference : kReferences) {
    if (body == reference.name) {
      out += reference.character;
      at = semicolon + 1;
      return true;
    }
  }
  if (body.size() < 2 || body[0] != '#') return false;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  unsigned value = 0;
  for (const char c : digits) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && FoldCase(static_cast<unsigned char>(c)) >= 'a' &&
               FoldCase(static_cast<unsigned char>(c)) <= 'f') {
      digit = static_cast<unsigned>(FoldCase(static_cast<unsigned char>(c)) - 'a' + 10);
    } else {
      return false;
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0x7f) return false;
  }
  if (value == 0) return false;
  out += static_cast<char>(value);
  at = semicolon + 1;
  return true;
}

std::string DecodeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t at = 0; at < value.size();) {
    if (value[at] == '&' && DecodeReference(value, at, out)) continue;
    out += value[at++];
  }
  const std::size_t first = out.find_first_not_of(" \t\n\r\f");
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(" \t\n\r\f") - first + 1);
}

// Reads the attributes of the tag whose name ends at page[at] up to its ">"; at is left after
// the tag. The href value, when the tag has one.
std::optional<std::string> HrefOfTag(std::string_view page, std::size_t& at) {
  std::optional<std::string> href;
  while (at < page.size()) {
    while (at < page.size() && (IsSpace(page[at]) || page[at] == '/')) ++at;
    if (at >= page.size()) break;
    if (page[at] == '>') {
      ++at;
      break;
    }
    const std::size_t nameStart = at;
    while (at < page.size() && !IsSpace(page[at]) && page[at] != '/' && page[at] != '>' &&
           page[at] != '=') {
      ++at;
    }
    const std::string_view name = page.substr(nameStart, at - nameStart);
    while (at < page.size() && IsSpace(page[at])) ++at;
    std::string_view value;
    if (at < page.size() && page[at] == '=') {
      ++at;
      while (at < page.size() && IsSpace(page[at])) ++at;
      if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
        const std::size_t close = page.find(page[at], at + 1);
        const std::size_t end = close == std::string_view::npos ? page.size() : close;
        value = page.substr(at + 1, end - at - 1);
        at = end == page.size() ? end : end + 1;
      } else {
        const std::size_t valueStart = at;
        while (at < page.size() && !IsSpace(page[at]) && page[at] != '>') ++at;
        value = page.substr(valueStart, at - valueStart);
      }
    }
    if (!href && EqualsFolded(name, "href")) href = DecodeValue(value);
  }
  return href;
}

}  // namespace

std::optional<std::string> FindBaseHref(std::string_view page) {
  std::size_t at = page.find('<');
  while (at != std::string_view::npos) {
    if (page.substr(at, 4) == "<!--") {
      const std::size_t end = page.find("-->", at + 2);
      if (end == std::string_view::npos) return std::nullopt;
      at = page.find('<', end + 3);
      continue;
    }
    const std::string_view name = TagName(page, at + 1);
    std::size_t after = at + 1 + name.size();
    if (EqualsFolded(name, "base")) {
      if (std::optional<std::string> href = HrefOfTag(page, after)) return href;
      at = page.find('<', after);
      continue;
    }
    bool rawText = false;
    for (const std::string_view element : kRawTextElements)
      rawText = rawText || EqualsFolded(name, element);
    if (rawText) {
      const std::string closing = "</" + std::string(name);
      const std::size_t end = FindFolded(page, closing, after);
      if (end == std::string_view::npos) return std::nullopt;
      after = end + closing.size();
    }
    at = page.find('<', after);
  }
  return std::nullopt;
}

}  // namespace lumaret

#include "pipeline/short_links.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/text8.h"
#include "convert/text/html_lexer.h"
#include "fetch/url_resolver.h"

namespace lumaret {
namespace {

constexpr std::string_view kBase36 = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kOwnHost = "http://lumaret.invalid/";

// The part of urlText after its last "/", or all of it.
std::string_view LastSegment(std::string_view urlText) {
  const std::size_t slash = urlText.rfind('/');
  return slash == std::string_view::npos ? urlText : urlText.substr(slash + 1);
}

bool IsToken(std::string_view text) {
  if (!text.starts_with(kTokenPrefix)) return false;
  const std::string_view digits = text.substr(kTokenPrefix.size());
  return !digits.empty() && digits.size() <= kTokenDigits &&
         std::all_of(digits.begin(), digits.end(),
                     [](char c) { return kBase36.find(c) != std::string_view::npos; });
}

bool StartsFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsFolded(text.substr(0, prefix.size()), prefix);
}

// An address the handheld follows through Lumaret's fetch: a web page's, or a relative one.
bool Shortened(std::string_view href) {
  std::size_t first = 0;
  while (first < href.size() && IsSpace(Code(href[first]))) ++first;
  href.remove_prefix(first);
  if (href.empty() || href.front() == '#' || StartsFolded(href, kOwnHost)) return false;
  if (StartsFolded(href, "http://") || StartsFolded(href, "https://") || href.starts_with("//"))
    return true;
  // A scheme before any "/", "?" or "#": mailto:, ftp:, javascript: ...
  const std::size_t colon = href.find(':');
  return colon == std::string_view::npos || href.find_first_of("/?#") < colon;
}

}  // namespace

std::string ShortLinks::NextToken() {
  std::size_t n = m_next++;
  std::string digits;
  do {
    digits.insert(digits.begin(), kBase36[n % kBase36.size()]);
    n /= kBase36.size();
  } while (n > 0);
  // Past the last four-digit token the count starts again: those tables are long gone.
  if (digits.size() > kTokenDigits) {
    m_next = 1;
    digits = "0";
  }
  return std::string(kTokenPrefix) + digits;
}

std::string ShortLinks::Shorten(std::string_view page, std::string_view base) {
  // Tokens the page holds as real addresses are not given out (almost no page holds one).
  std::unordered_set<std::string> taken;
  std::vector<std::pair<std::size_t, std::size_t>> hrefs;  // each value's span in page
  HtmlLexer lexer(page);
  HtmlToken token;
  const bool mayHoldTokens = page.find(kTokenPrefix) != std::string_view::npos;
  while (lexer.Next(token)) {
    if (token.kind != HtmlTokenKind::kStartTag || !token.IsTag("a")) continue;
    const HtmlAttribute* href = token.Attribute("href");
    if (href == nullptr || href->quote == 0) continue;
    const std::string decoded = href->Decoded();
    if (mayHoldTokens && IsToken(LastSegment(decoded))) taken.emplace(LastSegment(decoded));
    if (!Shortened(decoded)) continue;
    hrefs.emplace_back(static_cast<std::size_t>(href->value.data() - page.data()),
                       href->value.size());
  }
  std::unordered_map<std::string, std::string> table;
  std::unordered_map<std::string, std::string> tokenOf;  // by address: one token each
  std::string out;
  out.reserve(page.size());
  std::size_t copied = 0;
  for (const auto& [at, size] : hrefs) {
    HtmlAttribute value;
    value.value = page.substr(at, size);
    const std::string address = ResolveReference(base, value.Decoded());
    std::string& name = tokenOf[address];
    if (name.empty()) {
      do {
        name = NextToken();
      } while (taken.contains(name));
      table.emplace(name, address);
    }
    out.append(page.substr(copied, at - copied)).append(name);
    copied = at + size;
  }
  out.append(page.substr(copied));
  m_tables.push_back(std::move(table));
  if (m_tables.size() > kKeptLinkTables) m_tables.pop_front();
  return out;
}

TokenLookup ShortLinks::Find(std::string_view urlText) const {
  const std::string_view name = LastSegment(urlText);
  if (!IsToken(name)) return {};
  for (auto table = m_tables.rbegin(); table != m_tables.rend(); ++table) {
    if (const auto found = table->find(std::string(name)); found != table->end())
      return {true, found->second};
  }
  return {true, {}};
}

}  // namespace lumaret

// Short links: every link of a page in lean or article mode goes to the handheld as a token of
// at most six characters ("~~1a") in place of its address, which is often ten or thirty times
// longer. The link tables of the last kKeptLinkTables pages say which address each token stands
// for; the handheld sends a token back as written or resolved against the page's address
// ("http://host/dir/~~1a"), and either way it names the same address. The tokens count on from
// page to page, so no two kept pages share one, and a token the page holds as a real address is
// never given out.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumaret {

inline constexpr std::string_view kTokenPrefix = "~~";
inline constexpr std::size_t kTokenDigits = 4;  // at most, in base 36 after the prefix
inline constexpr std::size_t kKeptLinkTables = 20;

struct TokenLookup {
  bool token = false;   // the request names a token, of a kept table or not
  std::string address;  // what it stands for; empty when no kept table has it
};

class ShortLinks {
 public:
  // page (converted HTML) with the href of every link written as a token, its address resolved
  // against base; the page's table is kept, and the oldest of more than kKeptLinkTables goes.
  // Left as written: part links and other lumaret.invalid addresses, in-page "#x" links and
  // addresses of other schemes than http and https.
  std::string Shorten(std::string_view page, std::string_view base);
  // What urlText (the request's URL text) names, when its last segment is a token.
  TokenLookup Find(std::string_view urlText) const;
  void Clear() { m_tables.clear(); }

 private:
  std::string NextToken();

  std::deque<std::unordered_map<std::string, std::string>> m_tables;  // the newest last
  std::size_t m_next = 0;
};

}  // namespace lumaret

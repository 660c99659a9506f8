#include "common/credentials.h"

#include <algorithm>
#include <cstddef>

namespace lumaret {
namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kAuthorityEnd = "/?# \t\r\n";
constexpr std::string_view kMask = "***";
constexpr auto npos = std::string_view::npos;

struct UserPart {
  std::size_t start = 0;     // the user part's first byte
  std::size_t at = npos;     // its "@"; npos: the authority has none
  std::size_t colon = npos;  // the ":" between name and password; npos: a name alone
};

// The user part of the authority that starts at start.
UserPart FindUserPart(std::string_view text, std::size_t start) {
  std::size_t end = text.find_first_of(kAuthorityEnd, start);
  if (end == npos) end = text.size();
  UserPart user{start, text.substr(start, end - start).rfind('@')};
  if (user.at == npos) return user;
  user.at += start;
  user.colon = text.substr(start, user.at - start).find(':');
  if (user.colon != npos) user.colon += start;
  return user;
}

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

}  // namespace

std::string MaskPasswords(std::string_view text) {
  std::string masked;
  masked.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t from = text.find(kSchemeEnd); from != npos; from = text.find(kSchemeEnd, from)) {
    const UserPart user = FindUserPart(text, from + kSchemeEnd.size());
    from = user.at == npos ? user.start : user.at + 1;
    if (user.colon == npos) continue;
    masked.append(text.substr(copied, user.colon + 1 - copied));
    masked.append(kMask);
    copied = user.at;
  }
  masked.append(text.substr(copied));
  return masked;
}

bool HasCredentials(std::string_view url) {
  const std::size_t scheme = url.find(kSchemeEnd);
  if (scheme == npos || scheme == 0 ||
      !std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(scheme), IsSchemeChar))
    return false;
  return FindUserPart(url, scheme + kSchemeEnd.size()).at != npos;
}

}  // namespace lumaret

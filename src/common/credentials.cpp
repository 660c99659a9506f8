#include "common/credentials.h"

#include <cstddef>

namespace lumaret {
namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kEncodedAt = "%40";
constexpr std::string_view kMask = "***";
constexpr auto npos = std::string_view::npos;

struct UserPart {
  std::size_t at = npos;     // its "@" (or "%40"); npos: the stretch has none
  std::size_t atSize = 0;    // 1, or 3 for "%40"
  std::size_t colon = npos;  // the ":" between name and password; npos: a name alone
};

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The length of a log line's opening ("RECEIVED: ", "ABSOLUTE URL: "): capitals and blanks
// before ": "; 0 when the text has none.
std::size_t KindLength(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (IsUpper(text[i]) || (i > 0 && text[i] == ' '))) ++i;
  return i > 0 && text.substr(i, 2) == ": " ? i + 2 : 0;
}

// The user part of the stretch text[start, end).
UserPart FindUserPart(std::string_view text, std::size_t start, std::size_t end) {
  const std::string_view stretch = text.substr(start, end - start);
  UserPart user;
  const std::size_t at = stretch.rfind('@');
  std::size_t encoded = npos;
  for (std::size_t from = 0; (from = stretch.find('%', from)) != npos; ++from) {
    if (stretch.size() - from >= kEncodedAt.size() && stretch[from + 1] == '4' &&
        stretch[from + 2] == '0')
      encoded = from;
  }
  if (at == npos && encoded == npos) return user;
  const bool plain = encoded == npos || (at != npos && at > encoded);
  user.at = start + (plain ? at : encoded);
  user.atSize = plain ? 1 : kEncodedAt.size();
  const std::size_t colon = stretch.substr(0, user.at - start).find(':');
  if (colon != npos) user.colon = start + colon;
  return user;
}

// Calls found(user) for every stretch of text with an "@" in it.
template <typename Found>
void ForEachUserPart(std::string_view text, Found found) {
  std::size_t start = KindLength(text);
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == npos) end = text.size();
    if (const UserPart user = FindUserPart(text, start, end); user.at != npos && user.at > start)
      found(user);
    start = end + 1;
  }
}

}  // namespace

std::string MaskPasswords(std::string_view text) {
  std::string masked;
  masked.reserve(text.size());
  std::size_t copied = 0;
  ForEachUserPart(text, [&](const UserPart& user) {
    if (user.colon == npos) return;
    masked.append(text.substr(copied, user.colon + 1 - copied));
    masked.append(kMask);
    copied = user.at;
  });
  masked.append(text.substr(copied));
  return masked;
}

bool HasCredentials(std::string_view url) {
  bool carries = false;
  ForEachUserPart(url, [&carries](const UserPart&) { carries = true; });
  return carries;
}

bool IsLoginWithoutScheme(std::string_view text) {
  const std::size_t scheme = text.find(kSchemeEnd);
  const std::size_t slash = text.find('/');
  if (scheme != npos && scheme < slash) return false;
  const UserPart user = FindUserPart(text, 0, slash == npos ? text.size() : slash);
  return user.at != npos && user.colon != npos;
}

}  // namespace lumaret

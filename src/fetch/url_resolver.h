// Turns a request line into the absolute URL to fetch: a shortcut word, a full URL, or a
// reference resolved against the URL fetched last (CurrentURL).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

// The operator's answer to "Absolute URL:"; the empty text when cancelled or at end of input.
class OperatorPrompt {
 public:
  virtual ~OperatorPrompt() = default;
  virtual std::string AskAbsoluteUrl() = 0;
};

// Host of each search shortcut ("c", "d", "g", "ntlk", "sk", "we"); an empty or missing entry
// means the shortcut has none and cannot be served.
using ShortcutHosts = std::map<std::string, std::string>;
ShortcutHosts DefaultShortcutHosts();

class UrlResolver {
 public:
  UrlResolver(ShortcutHosts hosts, OperatorPrompt& prompt);

  // Resolves Request (the first request line) with the token cursor ParPos, sets CurrentURL and
  // returns it. Fails (CurrentURL unchanged) for a shortcut without a host, naming the setting
  // to set, and for a URL holding a NUL byte.
  Result<std::string> Resolve(std::string_view Request, std::int16_t& ParPos);

  const std::string& CurrentURL() const { return m_currentUrl; }

 private:
  ShortcutHosts m_hosts;
  OperatorPrompt& m_prompt;
  std::string m_currentUrl;
};

}  // namespace lumaret

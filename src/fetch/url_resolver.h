// Turns a request line into the absolute URL to fetch: a shortcut word, a full URL, or a
// reference resolved against the base (the last page's own <base href>, else the URL fetched
// last, CurrentURL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace lumaret {

// The URL text of a request line starts at its ninth character; the eight before it are not
// part of it.
inline constexpr std::size_t kUrlTextStart = 8;

// The operator's answer to "Absolute URL:"; the empty text when cancelled or at end of input.
class OperatorPrompt {
 public:
  virtual ~OperatorPrompt() = default;
  virtual std::string AskAbsoluteUrl() = 0;
  // Why the last prompt gave the empty text, for the handheld's page.
  virtual std::string PromptCancelReason() const { return "nothing was typed"; }
};

// Host of each search shortcut that expands with a host, by its word; an empty or missing entry
// means the shortcut has none and cannot be served. The defaults hold exactly those words.
using ShortcutHosts = std::map<std::string, std::string>;
ShortcutHosts DefaultShortcutHosts();

// The word that asks for Lumaret's start page (common/own_host.h): at most eight characters, so
// the handheld can type it, and no shortcut key.
inline constexpr std::string_view kStartWord = "lumaret";

// A search shortcut that has a host, for the start page's forms.
struct SearchShortcut {
  std::string key;
  std::string name;  // what it searches, in a few words
};

// For a URL on Lumaret's own host (scheme http or https and that host in any letter case, whatever
// its port or user part), what follows the host: "" or text that begins with "/", "?" or "#".
// Nothing for any other URL. Such a URL is served by Lumaret and never fetched.
std::optional<std::string_view> OwnPath(std::string_view url);

// The URL text of a request line: from its ninth character, trailing spaces removed.
std::string_view UrlText(std::string_view Request);

// Resolves a URL text that is no shortcut word against base (the URL fetched last). A text
// beginning with a scheme and "://" in any letter case is taken unchanged; with an empty base
// the text less its leading "../" segments is the result. Against an absolute base: "//x" keeps its
// scheme, "/x" its host, "?x" its path, "#x" its path and query; other text is appended to the
// base's directory (its path up to the last "/", query and fragment dropped; a bare host counts as
// "/") after the leading "./" and "../" segments are taken off, each "../" climbing one directory
// but never above the host. Dot segments further in are left for the server. No byte of text is
// changed.
std::string ResolveReference(std::string_view base, std::string_view text);

// The base that a page's <base href> names: href resolved against the page's own URL, when the
// result is an http or https URL with a host; nothing for any other value.
std::optional<std::string> DocumentBase(std::string_view pageUrl, std::string_view href);

class UrlResolver {
 public:
  UrlResolver(ShortcutHosts hosts, OperatorPrompt& prompt);

  // Resolves Request (the first request line) with the token cursor ParPos against Base(), sets
  // CurrentURL, forgets the page's own base and returns the URL. kStartWord gives kOwnPagesUrl;
  // a search of the start page (kOwnPagesUrl + "search/KEY?q=WORDS") gives the URL of shortcut KEY
  // with WORDS, as they came, for its argument. Fails (nothing changed) for a shortcut without a
  // host, naming the setting to set, for a search of no shortcut, for a URL holding a NUL byte,
  // for a prompt that gave no URL (cancelled, unanswered), saying why, and for a relative request
  // that gives no absolute URL (none came before it), showing what was received: nothing is
  // fetched then.
  Result<std::string> Resolve(std::string_view Request, std::int16_t& ParPos);

  // The shortcuts that search a host of the settings, in the order of the table.
  std::vector<SearchShortcut> Searches() const;

  const std::string& CurrentURL() const { return m_currentUrl; }
  // The page came from url: the downloader followed a redirect there.
  void SetCurrentURL(std::string url) { m_currentUrl = std::move(url); }
  // What the next relative request is resolved against: the page's own base when it named one,
  // otherwise CurrentURL.
  const std::string& Base() const { return m_base.empty() ? m_currentUrl : m_base; }
  void SetBase(std::string base) { m_base = std::move(base); }

 private:
  // The URL of a search of the start page, or nothing when url is none; fails for a search of no
  // shortcut or of one without a host.
  std::optional<Result<std::string>> OwnSearch(std::string_view url) const;

  ShortcutHosts m_hosts;
  OperatorPrompt& m_prompt;
  std::string m_currentUrl;
  std::string m_base;
};

}  // namespace lumaret

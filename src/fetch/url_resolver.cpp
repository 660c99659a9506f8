// Resolution of a request line. The URL text is never percent-encoded, decoded or otherwise
// changed: the downloader receives the bytes the handheld sent. Shortcut words are compared
// through the shared case folding; everything else is compared exactly, except the scheme of an
// absolute URL, which may be written in any letter case.
#include "fetch/url_resolver.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "common/ascii.h"
#include "common/own_host.h"
#include "common/text8.h"
#include "fetch/tokens.h"

namespace lumaret {
namespace {

enum class Expansion { kPrompt, kArgumentOnly, kHostAndArgument, kStartPage };

struct Shortcut {
  const char* key;
  Expansion expansion;
  const char* beforeArgument;  // after "http://" and the host, if any
  const char* afterArgument;
  const char* defaultHost;  // kHostAndArgument only; empty: none until the settings give one
  const char* name;         // kHostAndArgument only: what it searches, for the start page
};

// Every URL but the prompt's and the start page's is "http://" + host (when the row has one) +
// before + argument + after.
constexpr std::array<Shortcut, 12> kShortcuts = {{
    {"a", Expansion::kPrompt, "", "", "", ""},
    {"c", Expansion::kHostAndArgument, "/cursor/search.php?query=", "", "", "Search service"},
    {"d", Expansion::kHostAndArgument, "/?q=", "", "lite.duckduckgo.com/lite", "Web search"},
    {"h", Expansion::kArgumentOnly, "", "", "", ""},
    {"hw", Expansion::kArgumentOnly, "www.", "", "", ""},
    {"hc", Expansion::kArgumentOnly, "", ".com/", "", ""},
    {"hwc", Expansion::kArgumentOnly, "www.", ".com/", "", ""},
    {"g", Expansion::kHostAndArgument, "/m/?q=", "", "www.google.com", "Web search, small screens"},
    {"ntlk", Expansion::kHostAndArgument, "/?l=newtontalk&w=2&r=1&s=", "&q=b", "marc.info",
     "Mailing-list archive"},
    {"sk", Expansion::kHostAndArgument, "/c.aspx?q=", "", "", "Search for small screens"},
    {"we", Expansion::kHostAndArgument, "/w/index.php?search=", "", "en.wikipedia.org",
     "Encyclopedia"},
    {kStartWord.data(), Expansion::kStartPage, "", "", "", ""},
}};
static_assert(kStartWord.size() <= kUrlTextStart);

// Where the start page's searches go: kOwnPagesUrl + this + KEY + "?q=" + WORDS.
constexpr std::string_view kSearchPath = "search/";
constexpr std::string_view kSearchQuery = "q=";

const Shortcut* FindShortcut(std::string_view urlText) {
  for (const Shortcut& shortcut : kShortcuts) {
    if (EqualsFolded(urlText, shortcut.key)) return &shortcut;
  }
  return nullptr;
}

std::string Concatenate(std::initializer_list<std::string_view> pieces);

// The configured host of a shortcut that needs one (empty for the others); fails naming the
// setting when it has none.
Result<std::string_view> HostOf(const ShortcutHosts& hosts, const Shortcut& shortcut) {
  if (shortcut.expansion != Expansion::kHostAndArgument) return std::string_view();
  const auto found = hosts.find(shortcut.key);
  if (found == hosts.end() || found->second.empty()) {
    return Error{Concatenate({"the shortcut \"", shortcut.key, "\" has no host: set \"",
                              shortcut.key, "=\" under [shortcuts] in the settings file"})};
  }
  return std::string_view(found->second);
}

// The URL of a shortcut that takes an argument: "http://" + host + before + argument + after.
std::string Expand(const Shortcut& shortcut, std::string_view host, std::string_view argument) {
  return Concatenate({"http://", host, shortcut.beforeArgument, argument, shortcut.afterArgument});
}

}  // namespace

std::string_view UrlText(std::string_view Request) {
  if (Request.size() <= kUrlTextStart) return {};
  std::string_view text = Request.substr(kUrlTextStart);
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

namespace {

// Length of "scheme://" at the start of text (a letter, then letters, digits, '+', '-', '.'),
// or 0 when text does not begin so.
std::size_t SchemePrefixLength(std::string_view text) {
  if (text.empty() || !IsAsciiLetter(text[0])) return 0;
  std::size_t i = 1;
  while (i < text.size() && IsSchemeCharacter(text[i])) ++i;
  return text.substr(i, 3) == "://" ? i + 3 : 0;
}

// An absolute base taken apart: "scheme://authority", and its path without query or fragment
// ("/" when it has none), and the query with its '?' (empty when none).
struct BaseParts {
  std::string_view origin;
  std::string_view path;
  std::string_view query;
};

// Nothing when base is not absolute.
std::optional<BaseParts> SplitBase(std::string_view base) {
  const std::size_t prefix = SchemePrefixLength(base);
  if (prefix == 0) return std::nullopt;
  BaseParts parts;
  const std::size_t authorityEnd = std::min(base.find_first_of("/?#", prefix), base.size());
  parts.origin = base.substr(0, authorityEnd);
  const std::size_t pathEnd = std::min(base.find_first_of("?#", authorityEnd), base.size());
  parts.path = authorityEnd == pathEnd ? std::string_view{"/"}
                                       : base.substr(authorityEnd, pathEnd - authorityEnd);
  if (pathEnd < base.size() && base[pathEnd] == '?') {
    parts.query = base.substr(pathEnd, base.find('#', pathEnd) - pathEnd);
  }
  return parts;
}

// The directory one level up; a root ("/", or empty for a base that is not absolute) stays.
std::string_view ParentDirectory(std::string_view directory) {
  if (directory.size() <= 1) return directory;
  const std::size_t slash = directory.rfind('/', directory.size() - 2);
  return slash == std::string_view::npos ? std::string_view{} : directory.substr(0, slash + 1);
}

// The leading "../" (and, for an absolute base, "./") segments of text climb from directory.
std::string_view ClimbLeadingSegments(std::string_view& text, std::string_view directory,
                                      bool dotSlashToo) {
  for (;;) {
    if (text.substr(0, 3) == "../") {
      text.remove_prefix(3);
      directory = ParentDirectory(directory);
    } else if (dotSlashToo && text.substr(0, 2) == "./") {
      text.remove_prefix(2);
    } else {
      return directory;
    }
  }
}

std::string Concatenate(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string joined;
  joined.reserve(size);
  for (std::string_view piece : pieces) joined += piece;
  return joined;
}

}  // namespace

ShortcutHosts DefaultShortcutHosts() {
  ShortcutHosts hosts;
  for (const Shortcut& shortcut : kShortcuts) {
    if (shortcut.expansion == Expansion::kHostAndArgument)
      hosts.emplace(shortcut.key, shortcut.defaultHost);
  }
  return hosts;
}

std::string ResolveReference(std::string_view base, std::string_view text) {
  if (SchemePrefixLength(text) != 0) return std::string(text);

  const std::optional<BaseParts> split = SplitBase(base);
  if (!split) {
    // No base yet, or one that is not absolute (an earlier relative request with no base): its
    // directory and the "../" climbing are all that apply, so a leading "../" goes even here.
    const std::string directory = ChopOff(base);
    const std::string_view climbed = ClimbLeadingSegments(text, directory, false);
    return Concatenate({climbed, text});
  }
  const BaseParts& parts = *split;
  if (text.substr(0, 2) == "//") {
    return Concatenate({parts.origin.substr(0, parts.origin.find(':') + 1), text});
  }
  if (!text.empty() && text[0] == '/') return Concatenate({parts.origin, text});
  if (!text.empty() && text[0] == '?') return Concatenate({parts.origin, parts.path, text});
  if (!text.empty() && text[0] == '#') {
    return Concatenate({parts.origin, parts.path, parts.query, text});
  }
  const std::string directory = ChopOff(parts.path);
  const std::string_view climbed = ClimbLeadingSegments(text, directory, true);
  return Concatenate({parts.origin, climbed, text});
}

std::optional<std::string> DocumentBase(std::string_view pageUrl, std::string_view href) {
  if (href.empty() || href.find_first_of(std::string_view(" \0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  for (const char c : href) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  // "scheme:" without "//" ("javascript:", "mailto:") is no base either.
  std::size_t schemeEnd = 0;
  if (IsAsciiLetter(href[0])) {
    while (schemeEnd < href.size() && IsSchemeCharacter(href[schemeEnd])) ++schemeEnd;
  }
  if (schemeEnd > 0 && schemeEnd < href.size() && href[schemeEnd] == ':' &&
      SchemePrefixLength(href) == 0) {
    return std::nullopt;
  }
  std::string base = ResolveReference(pageUrl, href);
  const std::size_t prefix = SchemePrefixLength(base);
  const std::string_view scheme = std::string_view(base).substr(0, prefix);
  if (!EqualsFolded(scheme, "http://") && !EqualsFolded(scheme, "https://")) return std::nullopt;
  const std::optional<BaseParts> parts = SplitBase(base);
  if (!parts || parts->origin.size() == prefix) return std::nullopt;
  return base;
}

std::optional<std::string_view> OwnPath(std::string_view url) {
  const std::size_t prefix = SchemePrefixLength(url);
  const std::string_view scheme = url.substr(0, prefix);
  if (!EqualsFolded(scheme, "http://") && !EqualsFolded(scheme, "https://")) return std::nullopt;
  const std::string_view rest = url.substr(prefix);
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view host = rest.substr(0, authorityEnd);
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
    host.remove_prefix(at + 1);
  }
  host = host.substr(0, host.find(':'));
  if (!EqualsFolded(host, kOwnHost)) return std::nullopt;
  return rest.substr(authorityEnd);
}

UrlResolver::UrlResolver(ShortcutHosts hosts, OperatorPrompt& prompt)
    : m_hosts(std::move(hosts)), m_prompt(prompt) {}

Result<std::string> UrlResolver::Resolve(std::string_view Request, std::int16_t& ParPos) {
  const std::string_view urlText = UrlText(Request);
  std::string url;
  if (const Shortcut* shortcut = FindShortcut(urlText)) {
    if (shortcut->expansion == Expansion::kPrompt) {
      url = m_prompt.AskAbsoluteUrl();
      if (url.empty()) {
        return Error{"the prompt for an absolute URL was cancelled (" +
                     m_prompt.PromptCancelReason() + "); nothing was fetched"};
      }
    } else if (shortcut->expansion == Expansion::kStartPage) {
      url = kOwnPagesUrl;
    } else {
      const Result<std::string_view> host = HostOf(m_hosts, *shortcut);
      if (!host) return Error{host.error()};
      url = Expand(*shortcut, *host, ReadPar(Request, ParPos));
    }
  } else {
    url = ResolveReference(Base(), urlText);
    // With no page before it, a relative text stays relative: most often a URL typed whole,
    // without the eight characters the handheld puts first, so that its head was cut off.
    if (SchemePrefixLength(url) == 0) {
      return Error{
          "the address has no scheme, so nothing was fetched: it must begin at the ninth "
          "character of the request line, which was \"" +
          std::string(Request) + "\""};
    }
  }
  if (std::optional<Result<std::string>> search = OwnSearch(url)) {
    if (!*search) return *search;
    url = std::move(**search);
  }
  if (url.find('\0') != std::string::npos) {
    return Error{"the URL holds a NUL byte, which cannot be passed to the downloader"};
  }
  m_currentUrl = url;
  m_base.clear();
  return url;
}

std::vector<SearchShortcut> UrlResolver::Searches() const {
  std::vector<SearchShortcut> searches;
  for (const Shortcut& shortcut : kShortcuts) {
    if (shortcut.expansion != Expansion::kHostAndArgument) continue;
    const auto found = m_hosts.find(shortcut.key);
    if (found != m_hosts.end() && !found->second.empty()) {
      searches.push_back({shortcut.key, shortcut.name});
    }
  }
  return searches;
}

std::optional<Result<std::string>> UrlResolver::OwnSearch(std::string_view url) const {
  const std::optional<std::string_view> own = OwnPath(url);
  if (!own || !own->starts_with("/") || !own->substr(1).starts_with(kSearchPath)) {
    return std::nullopt;
  }
  const std::string_view path = own->substr(1 + kSearchPath.size());
  const std::string_view key = path.substr(0, path.find_first_of("?#"));
  // The form's one field; WORDS as the browser sent them, "+" for blanks, escapes and all.
  std::string_view words;
  if (const std::size_t question = path.find('?'); question != std::string_view::npos) {
    std::string_view query = path.substr(question + 1);
    query = query.substr(0, query.find('#'));
    for (std::size_t at = 0; at <= query.size();) {
      const std::size_t end = std::min(query.find('&', at), query.size());
      if (query.substr(at, end - at).starts_with(kSearchQuery)) {
        words = query.substr(at + kSearchQuery.size(), end - at - kSearchQuery.size());
        break;
      }
      at = end + 1;
    }
  }
  const Shortcut* shortcut = FindShortcut(key);
  if (shortcut == nullptr || shortcut->expansion == Expansion::kPrompt ||
      shortcut->expansion == Expansion::kStartPage) {
    return Result<std::string>(
        Error{"the start page has no search \"" + std::string(key) + "\"; nothing was fetched"});
  }
  const Result<std::string_view> host = HostOf(m_hosts, *shortcut);
  if (!host) return Result<std::string>(Error{host.error()});
  return Result<std::string>(Expand(*shortcut, *host, words));
}

}  // namespace lumaret

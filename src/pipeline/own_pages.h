// Lumaret's own pages at its reserved host (common/own_host.h), made here and served like any
// fetched HTML page, never fetched: the start page (a search form per shortcut with a host, the
// bookmarks of the settings, the pages served lately, three lines of help) and the page for an
// address there that names no page. The parts of a long page live there too
// (pipeline/continuation.h); the searches are resolved as shortcuts (fetch/url_resolver.h).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/url_resolver.h"

namespace lumaret {

// [bookmarks] NAME=URL of the settings, in Windows-1250.
struct Bookmark {
  std::string name;
  std::string url;
  bool operator==(const Bookmark&) const = default;
};

// The start page lists at most this many of the pages served, newest first.
inline constexpr std::size_t kMaxServedPages = 20;

// The URLs served, newest first, each once: the one served again moves to the front.
class ServedPages {
 public:
  void Add(std::string url);
  void Clear() { m_urls.clear(); }
  const std::deque<std::string>& Urls() const { return m_urls; }

 private:
  std::deque<std::string> m_urls;
};

// The start page, as a fetched page's body in Windows-1250, within the handheld's limit: the
// pages served that would not fit are left out.
std::string StartPage(const std::vector<SearchShortcut>& searches,
                      const std::vector<Bookmark>& bookmarks, const ServedPages& served);

// The page for an address of Lumaret's host that names no page, with a link to the start page.
std::string NoOwnPage(std::string_view url);

}  // namespace lumaret

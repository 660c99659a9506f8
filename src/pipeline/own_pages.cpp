#include "pipeline/own_pages.h"

#include <algorithm>

#include "common/own_host.h"
#include "convert/limits.h"
#include "convert/text/html_escape.h"

namespace lumaret {
namespace {

// A page served is shown by its URL, cut to this many characters; the link keeps it whole.
constexpr std::size_t kShownUrl = 60;

// The three lines of help: the shortcut words, the ninth character, the parts of long pages.
constexpr std::string_view kHelp =
    "<p><b>Help</b><br>Shortcut words stand alone at the ninth character; the first word of "
    "the line is their argument, so \"weather d\" searches d for \"weather\". The word "
    "\"lumaret\" opens this page.<br>An address begins at the ninth character of the request "
    "line: the first eight are the handheld's own.<br>A long page comes in parts when "
    "continuation is on: the links at the ends of a part lead to the others.";
static_assert(kStartWord == "lumaret");

void AppendLink(std::string& page, std::string_view url, std::string_view text) {
  page += "<a href=\"";
  AppendQuotedText(page, url);
  page += "\">";
  AppendQuotedText(page, text);
  page += "</a><br>";
}

}  // namespace

void ServedPages::Add(std::string url) {
  if (const auto old = std::ranges::find(m_urls, url); old != m_urls.end()) m_urls.erase(old);
  m_urls.push_front(std::move(url));
  if (m_urls.size() > kMaxServedPages) m_urls.pop_back();
}

std::string StartPage(const std::vector<SearchShortcut>& searches,
                      const std::vector<Bookmark>& bookmarks, const ServedPages& served) {
  std::string page = "<title>Lumaret</title><b>Lumaret</b>";
  for (const SearchShortcut& search : searches) {
    page += "<form method=\"get\" action=\"";
    page += kOwnPagesUrl;
    page += "search/";
    AppendQuotedText(page, search.key);
    page += "\">";
    AppendQuotedText(page, search.name + " (" + search.key + "):");
    page += "<br><input type=\"text\" name=\"q\"><input type=\"submit\" value=\"Search\"></form>";
  }
  if (!bookmarks.empty()) {
    page += "<p><b>Bookmarks</b><br>";
    for (const Bookmark& bookmark : bookmarks) AppendLink(page, bookmark.url, bookmark.name);
  }
  if (!served.Urls().empty()) {
    std::string list = "<p><b>Pages served</b><br>";
    for (const std::string& url : served.Urls()) {
      std::string link;
      std::string shown = url.substr(0, kShownUrl);
      if (shown.size() < url.size()) shown += "...";
      AppendLink(link, url, shown);
      if (page.size() + list.size() + link.size() + kHelp.size() > kMaxTextDocument) break;
      list += link;
    }
    page += list;
  }
  page += kHelp;
  if (page.size() > kMaxTextDocument) page.resize(kMaxTextDocument);
  return page;
}

std::string NoOwnPage(std::string_view url) {
  std::string page = "<title>No such page</title><b>Lumaret has no page at this address.</b><p>";
  AppendQuotedText(page, url);
  page += "<p>";
  AppendLink(page, kOwnPagesUrl, "The start page");
  return page;
}

}  // namespace lumaret

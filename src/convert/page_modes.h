// The opt-in lean and article modes: a text/html page is parsed by an HTML5 parser and written
// back as small UTF-8 HTML (lean: only what the handheld can show; article: only the main
// content, lean) before the HTML rules run on it. Without them the page goes on as it came.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/settings_table.h"  // kDefaultArticleMax

namespace lumaret {

struct PageModes {
  bool lean = false;                            // [convert] lean=
  bool article = false;                         // [convert] article=, implies lean
  std::size_t articleMax = kDefaultArticleMax;  // [limits] article_max=: a larger page skips both

  bool any() const { return lean || article; }
  bool operator==(const PageModes&) const = default;
};

struct PageModesResult {
  std::string page;  // the page rewritten as UTF-8 HTML; empty when not rewritten
  bool rewritten = false;
  std::string logLine;  // what the log is told; empty: nothing
  // How the page's encoding was found, when the log is to hear it (EncodingNote); empty: nothing.
  std::string encodingNote;
};

// Rewrites page (in its own encoding, headerCharset the header's charset parameter) as modes
// say. A page larger than modes.articleMax is left as it is, with a log line.
PageModesResult ApplyPageModes(std::string_view page, std::string_view headerCharset,
                               const PageModes& modes);

}  // namespace lumaret

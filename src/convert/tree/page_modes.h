// The opt-in lean and article modes: a text/html page is parsed by an HTML5 parser and written
// back as small UTF-8 HTML (lean: only what the handheld can show; article: only the main
// content, lean) before the HTML rules run on it. Without them the page goes on as it came. The
// parse runs in a child of the proxy with a memory cap and a time limit: a page that costs more,
// or whose page written back would be more than kMaxGrowth times its size, goes on as it came.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/settings_table.h"  // kDefaultArticleMax, kDefaultTreeMemory, kDefaultTreeTime
#include "convert/text/reading.h"   // DecodedPage
#include "process/process_runner.h"

namespace lumaret {

struct PageModes {
  bool lean = false;                            // [convert] lean=
  bool article = false;                         // [convert] article=, implies lean
  std::size_t articleMax = kDefaultArticleMax;  // [limits] article_max=: a larger page skips both
  std::uintmax_t treeMemory = kDefaultTreeMemory;         // [limits] tree_memory=
  std::chrono::milliseconds treeTime = kDefaultTreeTime;  // [limits] tree_time=

  bool any() const { return lean || article; }
  bool operator==(const PageModes&) const = default;
};

// The page written back is at most kMaxGrowth times the page plus kGrowthAllowance: escaping makes
// one "&" five bytes, and the article writes its title twice.
inline constexpr std::size_t kMaxGrowth = 12;
inline constexpr std::size_t kGrowthAllowance = 1024;

// Why a conversion ended early when a stop request ended the parse.
inline constexpr std::string_view kStoppedReason = "the conversion was stopped: Lumaret is ending";

struct PageModesResult {
  std::string page;  // the page rewritten as UTF-8 HTML; empty when not rewritten
  bool rewritten = false;
  bool stopped = false;  // a stop request ended the parse
  std::string logLine;   // what the log is told; empty: nothing
};

// Rewrites the decoded page as modes say, the parse in a bounded child that runner starts (none:
// here, unbounded). A page larger than modes.articleMax as fetched, cut when it was decoded, or
// too costly, is left as it is, with a log line.
PageModesResult ApplyPageModes(const DecodedPage& page, const PageModes& modes,
                               ProcessRunner* runner = nullptr);

}  // namespace lumaret

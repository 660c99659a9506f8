// The signs are tried in the order of the table and the first one shown wins. Their words are
// compared through the shared case folding. A page that only mentions such words is no refusal:
// words in the page count only with a status that refuses (403, 429, 503); an ordinary answer
// (200) counts only by its title or by a CAPTCHA inside a form, and only when it is short, as
// such walls are.
#include "pipeline/refusal.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "common/credentials.h"
#include "common/text8.h"
#include "convert/text/html_escape.h"
#include "convert/text/html_lexer.h"

namespace lumaret {
namespace {

enum class Place {
  kPage,        // the marker anywhere in the answer's body
  kTitle,       // the page's title begins with the marker
  kForm,        // the marker in a tag of a form (its fields, their names and classes)
  kStatus,      // the status alone
  kRetryAfter,  // the status with a Retry-After field
};

// Statuses a sign asks for: one code, or any of those that refuse, or any at all.
constexpr int kAnyStatus = 0;
constexpr int kRefusingStatus = -1;

// A wall served as an ordinary page is short; a longer page that matches is taken for a page.
constexpr std::size_t kShortPage = std::size_t{64} * 1024;
constexpr std::size_t kAnySize = 0;

struct Sign {
  std::string_view name;  // what the answer showed, for the log
  int status;
  Place place;
  std::string_view marker;  // lower case; empty for kStatus and kRetryAfter
  std::string_view reason;
  bool saysWhen;        // the reason goes on with when to try again ("later" when not told)
  std::size_t maxBody;  // the longest body the sign is looked for in; kAnySize: no bound
};

constexpr std::string_view kBrowserCheck = "it asks for a browser check";
constexpr std::string_view kBlocked = "it blocks requests it takes for a robot's";
constexpr std::string_view kRobotQuestion = "it asks whether a robot is asking";
constexpr std::string_view kPersonCheck = "it asks for proof that a person is asking";
constexpr std::string_view kCaptcha = "it asks to solve a CAPTCHA";

constexpr std::array<Sign, 15> kSigns = {{
    // A challenge page sent with a refusing status.
    {"a browser check", kRefusingStatus, Place::kPage, "just a moment", kBrowserCheck, false,
     kAnySize},
    {"a browser check", kRefusingStatus, Place::kPage, "checking your browser", kBrowserCheck,
     false, kAnySize},
    {"a demand for scripts and cookies", kRefusingStatus, Place::kPage,
     "enable javascript and cookies", "it asks for a browser that runs scripts and keeps cookies",
     false, kAnySize},
    {"a block page", kRefusingStatus, Place::kPage, "attention required", kBlocked, false,
     kAnySize},
    {"an unusual-traffic page", kRefusingStatus, Place::kPage, "unusual traffic",
     "it saw unusual traffic from this computer", false, kAnySize},
    {"a robot question", kRefusingStatus, Place::kPage, "are you a robot", kRobotQuestion, false,
     kAnySize},
    {"a human check", kRefusingStatus, Place::kPage, "verify you are human", kPersonCheck, false,
     kAnySize},
    {"a CAPTCHA", kRefusingStatus, Place::kPage, "captcha", kCaptcha, false, kAnySize},
    // An interstitial page sent as an ordinary one.
    {"an interstitial title", kAnyStatus, Place::kTitle, "just a moment", kBrowserCheck, false,
     kShortPage},
    {"an interstitial title", kAnyStatus, Place::kTitle, "checking your browser", kBrowserCheck,
     false, kShortPage},
    {"an interstitial title", kAnyStatus, Place::kTitle, "attention required", kBlocked, false,
     kShortPage},
    {"an interstitial title", kAnyStatus, Place::kTitle, "are you a robot", kRobotQuestion, false,
     kShortPage},
    {"a CAPTCHA form", kAnyStatus, Place::kForm, "captcha", kCaptcha, false, kShortPage},
    // A limit of requests.
    {"too many requests", 429, Place::kStatus, "", "too many requests", true, kAnySize},
    {"a busy server", 503, Place::kRetryAfter, "", "the site is busy or limits its requests", true,
     kAnySize},
}};

bool StatusFits(int wanted, int status) {
  if (wanted == kAnyStatus) return true;
  if (wanted == kRefusingStatus) return status == 403 || status == 429 || status == 503;
  return wanted == status;
}

// The title's text, blanks before it skipped; empty when the page has none.
std::string_view Title(std::string_view page) {
  HtmlLexer lexer(page);
  HtmlToken token;
  while (lexer.Next(token)) {
    if (token.kind != HtmlTokenKind::kRawText || !EqualsFolded(token.name, "title")) continue;
    std::string_view title = page.substr(token.begin, token.end - token.begin);
    while (!title.empty() && (title.front() == ' ' || title.front() == '\t' ||
                              title.front() == '\r' || title.front() == '\n')) {
      title.remove_prefix(1);
    }
    return title;
  }
  return {};
}

// True when marker stands in a tag of a form: the form's own start tag or one inside it.
bool InForm(std::string_view page, std::string_view marker) {
  HtmlLexer lexer(page);
  HtmlToken token;
  bool inForm = false;
  while (lexer.Next(token)) {
    if (!token.IsTag()) continue;
    if (token.IsTag("form")) inForm = token.kind == HtmlTokenKind::kStartTag;
    if (inForm && token.kind == HtmlTokenKind::kStartTag &&
        FindFolded(page.substr(token.begin, token.end - token.begin), marker) !=
            std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool Shows(const Sign& sign, const Answer& answer) {
  if (!StatusFits(sign.status, answer.status)) return false;
  if (sign.maxBody != kAnySize && answer.body.size() > sign.maxBody) return false;
  switch (sign.place) {
    case Place::kStatus:
      return true;
    case Place::kRetryAfter:
      return !answer.retryAfter.empty();
    case Place::kPage:
    case Place::kTitle:
    case Place::kForm:
      break;
  }
  // Words are looked for in text, never in a picture's bytes.
  if (answer.ContentType.starts_with("image/")) return false;
  if (sign.place == Place::kPage) return FindFolded(answer.body, sign.marker) != std::string::npos;
  if (sign.place == Place::kTitle) return FindFolded(Title(answer.body), sign.marker) == 0;
  return InForm(answer.body, sign.marker);
}

std::string Counted(std::uint64_t count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

// A date or other text of the server is shown only this far.
constexpr std::size_t kMaxRetryText = 40;

}  // namespace

std::string RetryWhen(std::string_view retryAfter) {
  if (retryAfter.empty()) return {};
  std::uint64_t seconds = 0;
  const auto [end, error] =
      std::from_chars(retryAfter.data(), retryAfter.data() + retryAfter.size(), seconds);
  if (error == std::errc() && end == retryAfter.data() + retryAfter.size()) {
    constexpr std::uint64_t kMinute = 60;
    constexpr std::uint64_t kHour = 60 * kMinute;
    if (seconds <= kMinute) return "in " + Counted(seconds, "second");
    if (seconds <= kHour) return "in " + Counted((seconds + kMinute - 1) / kMinute, "minute");
    return "in " + Counted((seconds + kHour - 1) / kHour, "hour");
  }
  return "after " + std::string(retryAfter.substr(0, kMaxRetryText));
}

std::optional<Refusal> RecogniseRefusal(const Answer& answer) {
  for (const Sign& sign : kSigns) {
    if (!Shows(sign, answer)) continue;
    Refusal refusal{sign.name, std::string(sign.reason)};
    const std::string when = RetryWhen(answer.retryAfter);
    if (!when.empty()) {
      refusal.reason += ", try again " + when;
    } else if (sign.saysWhen) {
      refusal.reason += ", try again later";
    }
    return refusal;
  }
  return std::nullopt;
}

std::string ArchiveLink(std::string_view url) {
  // A page behind a name and password is no page of the archive, and the link would give both.
  if (HasCredentials(url)) return {};
  std::string link = "<p><a href=\"";
  AppendQuotedText(link, kArchivePrefix);
  AppendQuotedText(link, url);
  return link + "\">An archived copy</a> (Web Archive)";
}

std::string RefusalPage(const Refusal& refusal, std::string_view url, int shrink) {
  // The parts in the order they are given up when the page would be too long.
  constexpr int kWithoutShownUrl = 1;
  constexpr int kWithoutRetry = 2;
  constexpr int kWithoutArchive = kRefusalPageParts;
  for (int leftOut = shrink;; ++leftOut) {
    std::string page = "<title>Refused</title><b>The site refused Lumaret:</b> ";
    AppendQuotedText(page, refusal.reason);
    page += '.';
    if (leftOut < kWithoutArchive) page += ArchiveLink(url);
    if (leftOut < kWithoutRetry) {
      page += "<br><a href=\"";
      AppendQuotedText(page, url);
      page += "\">The same address again</a>";
    }
    if (leftOut < kWithoutShownUrl) {
      page += "<p>URL: ";
      AppendQuotedText(page, url);
    }
    if (page.size() + 1 < kRefusalPageLimit || leftOut >= kWithoutArchive) return page;
  }
}

}  // namespace lumaret

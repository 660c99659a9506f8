// Page markup: a line is the text between two CRs, its first character (compared exactly) is its
// kind and the rest is everything after it. Each line appends its piece to the page in one pass
// over the document; source line breaks never reach the page, and nothing is escaped.
#include "convert/pages/qml.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text8.h"
#include "convert/limits.h"

namespace lumaret {
namespace {

constexpr char kLineEnd = '\r';
constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttpOneSlash = "http:/";
// Only the second title line of a document becomes its title.
constexpr int kTitleLine = 2;

struct RenderState {
  std::string page;
  int titleCount = 0;
};

// The part of rest after its first '>', or the whole rest when it has none.
std::string_view AfterMarker(std::string_view rest) {
  const std::size_t p = rest.find('>');
  return p == std::string_view::npos ? rest : rest.substr(p + 1);
}

void AppendText(RenderState& state, std::string_view rest) { state.page += rest; }

void AppendCharacter(RenderState& state, std::string_view rest) {
  // A code outside the byte range has no character; the line then appends nothing.
  const std::optional<std::int32_t> code = RoundHalfEven<std::int32_t>(ReadLenientNumber(rest));
  if (code && *code >= 0 && *code <= 255) state.page += static_cast<char>(*code);
}

void AppendBreaks(RenderState& state, std::string_view rest) {
  // One break for every character of the line, its kind character included.
  for (std::size_t i = 0; i <= rest.size(); ++i) state.page += "<br>";
}

void AppendRule(RenderState& state, std::string_view /*rest*/) { state.page += "<hr>"; }

void AppendLink(RenderState& state, std::string_view rest) {
  // Without a '>' the whole rest is both the target and the label.
  const std::size_t p = rest.find('>');
  const std::string_view label = p == std::string_view::npos ? rest : rest.substr(0, p);
  std::string_view target = AfterMarker(rest);
  state.page += "<a href=\"";
  if (!target.starts_with(kHttp)) {
    // A single slash after the scheme is the usual typing slip: supply the missing one.
    if (target.starts_with(kHttpOneSlash)) target.remove_prefix(kHttpOneSlash.size());
    state.page += kHttp;
  }
  state.page += target;
  state.page += "\">";
  state.page += label;
  state.page += "</a>";
}

void AppendTitle(RenderState& state, std::string_view rest) {
  // The first "!" line marks a document as markup; the second is its title, left where it is.
  if (++state.titleCount != kTitleLine) return;
  state.page += "<title>";
  state.page += rest;
  state.page += "</title>";
}

void AppendFormStart(RenderState& state, std::string_view rest) {
  state.page += "<form action=\"";
  state.page += AfterMarker(rest);
  state.page += "\" method=\"get\">";
}

void AppendTextField(RenderState& state, std::string_view rest) {
  state.page += "<input type=\"text\" name=\"";
  state.page += rest;
  state.page += "\">";
}

void AppendFormEnd(RenderState& state, std::string_view /*rest*/) {
  state.page += "<input type=\"submit\"></form>";
}

struct LineKind {
  char kind;
  void (*append)(RenderState&, std::string_view rest);
};

// Lines of any other kind are dropped.
// clang-format off
constexpr LineKind kLineKinds[] = {
    {'$', AppendText},
    {'-', AppendText},
    {'c', AppendCharacter},
    {'|', AppendBreaks},
    {'=', AppendRule},
    {'_', AppendLink},
    {'!', AppendTitle},
    {'[', AppendFormStart},
    {'?', AppendTextField},
    {']', AppendFormEnd},
};
// clang-format on

void RenderLine(RenderState& state, std::string_view line) {
  for (const LineKind& kind : kLineKinds) {
    if (kind.kind == line.front()) {
      kind.append(state, line.substr(1));
      return;
    }
  }
}

}  // namespace

Status RenderQML(Document& doc, std::string_view WorkFolder) {
  RenderState state;
  const std::string_view text = doc.Doc();
  state.page.reserve(std::min(text.size(), kMaxProcessedCopy));
  std::size_t start = 0;
  // A page past kMaxProcessedCopy is not held: what follows could reach neither the handheld
  // nor the copy in "output.htm".
  while (start < text.size() && state.page.size() < kMaxProcessedCopy) {
    std::size_t end = text.find(kLineEnd, start);
    if (end == std::string_view::npos) end = text.size();  // the last line needs no CR
    if (end > start) RenderLine(state, text.substr(start, end - start));
    start = end + 1;
  }
  if (state.page.size() > kMaxProcessedCopy) state.page.resize(kMaxProcessedCopy);
  doc.Doc() = std::move(state.page);
  doc.CollectSpaces();
  return doc.DumpProcessedDoc(WorkFolder);
}

}  // namespace lumaret

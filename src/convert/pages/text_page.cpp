#include "convert/pages/text_page.h"

#include <string>
#include <string_view>

#include "common/work_files.h"
#include "convert/limits.h"
#include "convert/pages/qml.h"

namespace lumaret {
namespace {

constexpr std::string_view kQmlType = "text/x-qml";
constexpr std::string_view kQmlSuffix = ".qml";

struct Replacement {
  std::string_view Before;
  std::string_view After;
};

// Every line end becomes one CR, the only separator from here on.
constexpr Replacement kLineEnds[] = {
    {"\r\n", "\r"},
    {"\n", "\r"},
};

// A blank line between paragraphs stays as CR CR (parked as code 26 meanwhile), every other line
// break becomes a space. A code 26 already in the text comes out as CR CR too.
constexpr Replacement kReflow[] = {
    {"\r\r", "\x1a"},
    {"\r", " "},
    {"\x1a", "\r\r"},
};

template <std::size_t N>
void ReplaceAll(Document& doc, const Replacement (&steps)[N]) {
  for (const Replacement& step : steps) doc.ReplaceText(step.Before, step.After);
}

void WrapPreformatted(Document& doc) {
  constexpr std::string_view kOpen = "<pre>";
  constexpr std::string_view kClose = "</pre>";
  std::string page;
  page.reserve(kOpen.size() + doc.Doc().size() + kClose.size());
  page += kOpen;
  page += doc.Doc();
  page += kClose;
  doc.Doc() = std::move(page);
}

}  // namespace

bool IsQml(std::string_view CurrentURL, std::string_view ContentType, std::string_view Doc) {
  return CurrentURL.ends_with(kQmlSuffix) || IsPageMarkup(Doc) || ContentType == kQmlType;
}

Status ConvertText(Document& doc, ContentAnnouncer& announcer, std::string_view ContentType,
                   std::string_view CurrentURL, std::string_view WorkFolder,
                   const ReadingSettings& reading, std::string_view charset, TextCut cut) {
  announcer.SendContentFrame(0, 0, kHtmlType);
  announcer.SendConverting();
  const bool qml = IsQml(CurrentURL, ContentType, doc.Doc());
  if (reading.on && !qml) {
    Result<std::string> note = MakeReadable(doc, charset, reading.charset);
    if (!note) return note.status();
    if (!note->empty()) announcer.Notice(*note);
  }
  ReplaceAll(doc, kLineEnds);
  if (qml) {
    if (Status rendered = RenderQML(doc, WorkFolder); !rendered) return rendered;
  } else {
    ReplaceAll(doc, kReflow);
    WrapPreformatted(doc);
  }
  // The dump keeps the whole page for the operator; the handheld gets at most its first part.
  if (Status dumped = doc.DumpProcessedDoc(WorkFolder); !dumped) return dumped;
  if (cut == TextCut::kToLimit && doc.Doc().size() > kMaxTextDocument) {
    doc.Doc().resize(kMaxTextDocument);
    doc.Doc().shrink_to_fit();  // the memory of the whole page goes back before delivery
  }
  return Status::Ok();
}

}  // namespace lumaret
